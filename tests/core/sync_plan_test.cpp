/*
 * Tests the parts of a sync that involve no I/O. It picks candidate files by comparing local
 * fingerprints with a server manifest and splits the server's plan into stored, upload and
 * unaddressed entries. It also builds and reads the JSON plan and commit messages, groups uploads
 * into commit batches, and times upload retries. planFile builds plan entries that share a size,
 * mtime, digest and storage key and differ only in path, upload flag and address.
 */
#include "core/sync/commit_batcher.h"
#include "core/sync/sync_messages.h"
#include "core/sync/sync_plan.h"
#include "core/sync/upload_retry.h"

#include <gtest/gtest.h>

using namespace feltmark;

namespace {

const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');

SyncPlanFile planFile(std::string path, bool required, std::optional<std::string> url) {
    // Field order is path, size, mtime, digest, storage key, upload flag, upload address.
    return {std::move(path), 10, 20, kDigestA, "key", required, std::move(url)};
}

TEST(SyncCandidatesTest, NewAndChangedFilesAreCandidatesUnchangedOnesAreNot) {
    const std::vector<SyncFileFingerprint> prints = {
        {"same.txt", 1, 1, kDigestA}, {"edited.txt", 1, 1, kDigestB}, {"new.txt", 1, 1, kDigestA}};
    // The manifest maps a path to its digest. edited.txt differs from its manifest digest and
    // new.txt is absent, so both are candidates. same.txt matches and is left out.
    const std::map<std::string, std::string> manifest = {{"same.txt", kDigestA}, {"edited.txt", kDigestA}};
    const std::vector<SyncFileFingerprint> expected = {prints[1], prints[2]};
    EXPECT_EQ(syncCandidates(prints, manifest), expected);
    // When every digest matches the manifest, the candidate list is empty.
    EXPECT_TRUE(syncCandidates(prints, {{"same.txt", kDigestA}, {"edited.txt", kDigestB}, {"new.txt", kDigestA}})
                    .empty());
}

TEST(SplitSyncPlanTest, StoredUploadsAndEntriesWithoutAnAddress) {
    const std::vector<SyncPlanFile> files = {planFile("stored.txt", false, std::nullopt),
                                             planFile("upload.txt", true, "http://host/put"),
                                             planFile("none.txt", true, std::nullopt),
                                             planFile("empty.txt", true, ""),
                                             planFile("stored-with-url.txt", false, "http://host/put")};
    // Split rule: an entry with no upload required is stored whatever its address. A required
    // entry with a non-empty address is an upload. A required entry with a missing or empty
    // address is unaddressed.
    const SyncPlanSplit split = splitSyncPlan(files);
    EXPECT_EQ(split.stored, (std::vector<SyncPlanFile>{files[0], files[4]}));
    EXPECT_EQ(split.uploads, (std::vector<SyncPlanFile>{files[1]}));
    EXPECT_EQ(split.unaddressed, (std::vector<SyncPlanFile>{files[2], files[3]}));
}

TEST(SyncMessagesTest, ThePlanRequestCarriesTheIdentifiersAndFingerprints) {
    // An absent source id is sent as JSON null, not omitted.
    const SyncPlanRequest request{"device", "host", std::nullopt, "/hh", {{"a.txt", 5, 6, kDigestA}}};
    EXPECT_EQ(syncPlanBody(request), nlohmann::json::parse(R"({
        "device_id": "device", "device_name": "host", "source_id": null, "source_label": "/hh",
        "files": [{"path": "a.txt", "size": 5, "mtime": 6, "sha256": ")" + kDigestA + R"("}]})"));
    // With a source id set and the label absent, the id is sent and the label becomes null.
    const SyncPlanRequest known{"device", "host", "source", std::nullopt, {}};
    EXPECT_EQ(syncPlanBody(known)["source_id"], "source");
    EXPECT_TRUE(syncPlanBody(known)["source_label"].is_null());
}

TEST(SyncMessagesTest, ThePlanIsReadWithDefaultsForOptionalFields) {
    // A size of 5.0 still reads as 5, and a millisecond mtime above the 32-bit range survives. A
    // missing upload_required reads as false and a null upload_url as no address. total_files is
    // present but not checked here.
    const SyncPlanResponse plan = readSyncPlanResponse(nlohmann::json::parse(R"({
        "device_id": "d", "source_id": "s", "total_files": 2,
        "files": [{"path": "a.txt", "size": 5.0, "mtime": 1700000000123, "sha256": "x", "s3_key": "k",
                   "upload_required": true, "upload_url": "http://u"},
                  {"path": "b.txt", "size": 7, "mtime": 8, "sha256": "y", "s3_key": "l", "upload_url": null}]})"));
    EXPECT_EQ(plan.deviceId, "d");
    EXPECT_EQ(plan.sourceId, "s");
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0], (SyncPlanFile{"a.txt", 5, 1700000000123, "x", "k", true, "http://u"}));
    EXPECT_EQ(plan.files[1], (SyncPlanFile{"b.txt", 7, 8, "y", "l", false, std::nullopt}));
}

TEST(SyncMessagesTest, APlanWithoutItsRequiredFieldsIsRefused) {
    // Each text breaks one rule: a top-level array, no device_id, no source_id, no files, a
    // numeric device_id, or a file entry that is not an object.
    for (const char* text : {R"([])", R"({"source_id": "s", "files": []})", R"({"device_id": "d", "files": []})",
                             R"({"device_id": "d", "source_id": "s"})", R"({"device_id": 1, "source_id": "s", "files": []})",
                             R"({"device_id": "d", "source_id": "s", "files": [1]})"}) {
        EXPECT_THROW(readSyncPlanResponse(nlohmann::json::parse(text)), SyncPlanFormatError) << text;
    }
}

TEST(SyncMessagesTest, TheCommitNamesThePlansStorageKeys) {
    // The commit body keeps the storage key as s3_key but drops the upload flag and address.
    const nlohmann::json body = syncCommitBody("d", "s", {planFile("a.txt", true, "http://u")});
    EXPECT_EQ(body, nlohmann::json::parse(R"({"device_id": "d", "source_id": "s",
        "files": [{"path": "a.txt", "size": 10, "mtime": 20, "sha256": ")" + kDigestA + R"(", "s3_key": "key"}]})"));
}

TEST(CommitBatcherTest, OfHundredTwentyUploadsBatchesGoAfterTheFiftiethAndHundredthAndAtTheEnd) {
    CommitBatcher batcher;
    std::vector<std::size_t> batches;
    // A batch is asked for after every add. It becomes ready at 50 pending entries, so adds 50 and
    // 100 each release 50, and takeAll flushes the last 20.
    for (int i = 0; i < 120; ++i) {
        batcher.add(planFile("f" + std::to_string(i), true, "u"));
        const auto batch = batcher.takeBatchIfReady();
        if (!batch.empty()) batches.push_back(batch.size());
    }
    batches.push_back(batcher.takeAll().size());
    EXPECT_EQ(batches, (std::vector<std::size_t>{50, 50, 20}));
    EXPECT_EQ(batcher.pending(), 0u);
}

TEST(UploadRetryRuleTest, ThreeAttemptsWithGrowingWaits) {
    // After failure 1 the wait is 500 ms and after failure 2 it is 1000 ms. After failure 3 there
    // is no wait, meaning the upload is given up.
    EXPECT_EQ(UploadRetryRule::waitAfterFailure(1), std::chrono::milliseconds(500));
    EXPECT_EQ(UploadRetryRule::waitAfterFailure(2), std::chrono::milliseconds(1000));
    EXPECT_EQ(UploadRetryRule::waitAfterFailure(3), std::nullopt);
}

TEST(UploadRetryRuleTest, NoUploadStartsOnceTheAddressesMayHaveExpired) {
    // The cutoff is 50 minutes since the plan: 49 minutes 59 seconds still allows a start, and
    // exactly 50 minutes refuses it.
    EXPECT_TRUE(UploadRetryRule::mayStart(std::chrono::minutes(49) + std::chrono::seconds(59)));
    EXPECT_FALSE(UploadRetryRule::mayStart(std::chrono::minutes(50)));
    EXPECT_FALSE(UploadRetryRule::mayStart(std::chrono::hours(2)));
}

}  // namespace
