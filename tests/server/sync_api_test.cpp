/*
 * Exercises the sync API's two-step flow: a client posts file fingerprints to /api/sync/plan, PUTs
 * the bytes to each signed upload link it gets back, then echoes the planned entries to
 * /api/sync/commit. The SyncApi fixture registers one account per test and wraps these three calls
 * so each can be made as another account. The parameterised tests run once on SQLite and once on
 * PostgreSQL. The last test starts its own SQLite server with a small upload limit and a public
 * URL.
 */
#include "core/crypto/digest.h"
#include "core/time/local_date_time.h"
#include "server/sync/upload_link.h"
#include "tests/server/support/test_server.h"

namespace feltmark::server::test {
namespace {

// A client-side file as the plan request describes it; the fixed default mtime keeps fingerprints
// identical between plans.
struct LocalFile {
    std::string path;
    std::string content;
    std::int64_t mtime = 1700000000000;

    nlohmann::json fingerprint() const {
        return {{"path", path}, {"size", content.size()}, {"mtime", mtime}, {"sha256", sha256Hex(content)}};
    }
};

std::string targetOf(const std::string& url) {
    const std::size_t path = url.find('/', url.find("://") + 3);
    return url.substr(path);
}

class SyncApi : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        account = server().registerAccount("sync@example.com");
    }

    // update() overwrites only the top-level keys given in device, so a test can pass back a
    // device_id or source_id from an earlier answer; a null source_id and an unknown device_id ask
    // the server to assign ids.
    HttpReply plan(const std::vector<LocalFile>& files, const nlohmann::json& device = nlohmann::json::object(),
                   const Account* who = nullptr) {
        nlohmann::json body = {{"device_id", "desktop-made-up-id"},
                               {"device_name", "studio-mac"},
                               {"source_id", nullptr},
                               {"source_label", "/Users/player/PokerStars/HandHistory"}};
        body.update(device);
        body["files"] = nlohmann::json::array();
        for (const LocalFile& file : files) body["files"].push_back(file.fingerprint());
        return server().post("/api/sync/plan", body, bearer((who ? who : &account)->accessToken));
    }

    HttpReply put(const std::string& url, const std::string& bytes) {
        return server().request("PUT", targetOf(url), bytes, {{"Content-Type", "application/octet-stream"}});
    }

    // Sends back, per file, only the fields the plan answer returned, including the s3_key the
    // server chose, so the commit names exactly what was planned.
    HttpReply commit(const nlohmann::json& planned, const Account* who = nullptr) {
        nlohmann::json files = nlohmann::json::array();
        for (const auto& entry : planned["files"]) {
            files.push_back({{"path", entry["path"]}, {"size", entry["size"]}, {"mtime", entry["mtime"]},
                             {"sha256", entry["sha256"]}, {"s3_key", entry["s3_key"]}});
        }
        return server().post("/api/sync/commit",
                             {{"device_id", planned["device_id"]}, {"source_id", planned["source_id"]}, {"files", files}},
                             bearer((who ? who : &account)->accessToken));
    }

    // Blobs sit on disk under the data dir at their storage key, which lets tests check stored
    // bytes directly.
    std::filesystem::path blobPath(const std::string& key) const { return server_->dataDir() / "blobs" / key; }

    Account account;
    const LocalFile first{"2024/HH20240115 Alcor - $0.05-$0.10.txt", "PokerStars Hand #1: ...\n"};
    const LocalFile second{"HH20240116 Sirius.txt", "PokerStars Hand #2: ...\n"};
};

TEST_P(SyncApi, planUploadCommitAndPlanAgain) {
    const HttpReply planned = plan({first, second});
    ASSERT_EQ(planned.status, 200) << planned.body;
    const nlohmann::json answer = planned.json();
    EXPECT_EQ(answer["total_files"], 2);
    EXPECT_NE(answer["device_id"], "desktop-made-up-id");
    ASSERT_EQ(answer["files"].size(), 2u);
    const LocalFile* locals[] = {&first, &second};
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& entry = answer["files"][i];
        EXPECT_EQ(entry["path"], locals[i]->path);
        EXPECT_EQ(entry["sha256"], sha256Hex(locals[i]->content));
        EXPECT_EQ(entry["upload_required"], true);
        ASSERT_TRUE(entry["upload_url"].is_string());
        EXPECT_EQ(entry["upload_url"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u);
        const HttpReply uploaded = put(entry["upload_url"], locals[i]->content);
        EXPECT_EQ(uploaded.status, 200) << uploaded.body;
        EXPECT_EQ(readFile(blobPath(entry["s3_key"])), locals[i]->content);
    }
    EXPECT_EQ(commit(answer).status, 200);
    // The second plan passes the ids from the first answer, so the server should recognise the
    // committed files and need no uploads.
    EXPECT_EQ(commit(answer).status, 200) << "committing twice changes nothing";

    const nlohmann::json again = plan({first, second}, {{"device_id", answer["device_id"]},
                                                        {"source_id", answer["source_id"]}})
                                     .json();
    EXPECT_EQ(again["device_id"], answer["device_id"]);
    EXPECT_EQ(again["source_id"], answer["source_id"]);
    for (const auto& entry : again["files"]) {
        EXPECT_EQ(entry["upload_required"], false);
        EXPECT_TRUE(entry["upload_url"].is_null());
    }
}

TEST_P(SyncApi, devicesAndSourcesBelongToTheirUser) {
    const nlohmann::json mine = plan({first}).json();
    // Reusing the device id with the same source label yields the same source; a different label
    // creates a new one.
    const nlohmann::json sameLabel = plan({first}, {{"device_id", mine["device_id"]}}).json();
    EXPECT_EQ(sameLabel["device_id"], mine["device_id"]);
    EXPECT_EQ(sameLabel["source_id"], mine["source_id"]) << "found again by device and label";
    const nlohmann::json otherFolder =
        plan({first}, {{"device_id", mine["device_id"]}, {"source_label", "/elsewhere"}}).json();
    EXPECT_NE(otherFolder["source_id"], mine["source_id"]);

    const Account intruder = server().registerAccount("intruder@example.com");
    // Ids owned by the first account are not honoured for another: the intruder gets fresh ids,
    // and committing the first account's plan with the intruder's token finds no such source.
    const nlohmann::json theirs =
        plan({first}, {{"device_id", mine["device_id"]}, {"source_id", mine["source_id"]}}, &intruder).json();
    EXPECT_NE(theirs["device_id"], mine["device_id"]);
    EXPECT_NE(theirs["source_id"], mine["source_id"]);
    EXPECT_EQ(commit(mine, &intruder).status, 404);
}

// Even identical content gets a separate key per user, so one user's upload never satisfies
// another's plan.
TEST_P(SyncApi, contentIsStoredPerUser) {
    const nlohmann::json mine = plan({first}).json();
    ASSERT_EQ(put(mine["files"][0]["upload_url"], first.content).status, 200);
    const Account other = server().registerAccount("other@example.com");
    const nlohmann::json theirs = plan({first}, nlohmann::json::object(), &other).json();
    EXPECT_EQ(theirs["files"][0]["upload_required"], true);
    EXPECT_NE(theirs["files"][0]["s3_key"], mine["files"][0]["s3_key"]);
}

TEST_P(SyncApi, uploadLinksRefuseAnyChange) {
    const std::string url = plan({first}).json()["files"][0]["upload_url"];
    // Replaces the value of the first "key=" parameter up to the next '&' or the end, for example
    // size=25 becoming size=9999 while every other parameter stays as it was.
    const auto replaced = [&](const std::string& key, const std::string& value) {
        const std::size_t start = url.find(key + "=") + key.size() + 1;
        const std::size_t end = url.find('&', start);
        return url.substr(0, start) + value + (end == std::string::npos ? "" : url.substr(end));
    };
    const std::string otherDigest = sha256Hex("other content");
    // "signature=" is 10 characters, so the +14 keeps all but the first four signature characters
    // and "AAAA" replaces them at the same length; the last case cuts the URL before &signature=
    // so no signature is sent at all.
    for (const std::string& tampered :
         {replaced("signature", "AAAA" + url.substr(url.find("signature=") + 14)), replaced("size", "9999"),
          replaced("sha256", otherDigest), replaced("user", "2"), replaced("expires", "99999999999"),
          url.substr(0, url.find("&signature="))}) {
        const HttpReply reply = put(tampered, first.content);
        EXPECT_EQ(reply.status, 403) << tampered;
        EXPECT_EQ(reply.json()["detail"], "Invalid upload link");
    }

    // A link signed with the server's own key but expiring two hours ago passes the signature
    // check and must fail on expiry, with its own message; user 1 matches the users/1/ prefix that
    // clientPathsNeverBecomeFilePaths expects for the fixture account.
    const std::int64_t past = epochMillisNow() / 1000 - 2 * 3600;
    const UploadLinks links(server().keys().uploadLinks, "http://127.0.0.1", std::chrono::hours(1));
    const HttpReply expired = put(links.create(1, sha256Hex(first.content), first.content.size(), past), first.content);
    EXPECT_EQ(expired.status, 403);
    EXPECT_EQ(expired.json()["detail"], "Upload link expired");
    // No users directory under blobs proves that none of the refused PUTs wrote anything.
    EXPECT_FALSE(std::filesystem::exists(server().dataDir() / "blobs" / "users"));
}

TEST_P(SyncApi, uploadsMustMatchThePlannedSizeAndDigest) {
    const nlohmann::json entry = plan({first}).json()["files"][0];
    const std::string url = entry["upload_url"];
    // Changing one byte keeps the size right, so only the digest check can reject it; appending
    // "more" breaks the size instead.
    std::string sameLength = first.content;
    sameLength[0] = 'X';
    const HttpReply wrongBytes = put(url, sameLength);
    EXPECT_EQ(wrongBytes.status, 400);
    EXPECT_EQ(wrongBytes.json()["detail"], "The content does not match the planned SHA-256");
    EXPECT_EQ(put(url, first.content + "more").status, 400);

    // A chunked body gives no Content-Length, and the server must answer 411 Length Required
    // rather than read it.
    const std::string chunked = "PUT " + targetOf(url) +
                                " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nP\r\n0\r\n\r\n";
    EXPECT_EQ(rawExchange(server().port(), chunked).rfind("HTTP/1.1 411", 0), 0u);

    EXPECT_EQ(put(url, first.content).status, 200);
    EXPECT_EQ(put(url, first.content).status, 200) << "a replay with the same bytes is harmless";
    // After a successful upload, a replay with wrong bytes is refused and the stored blob keeps
    // the first content.
    EXPECT_EQ(put(url, sameLength).status, 400) << "a replay with other bytes is refused";
    EXPECT_EQ(readFile(blobPath(entry["s3_key"])), first.content);
}

TEST_P(SyncApi, expectContinueIsAnsweredBeforeTheBody) {
    const std::string url = plan({first}).json()["files"][0]["upload_url"];
    // Head and body are sent together; the reply must still begin with the interim 100 Continue
    // before the final 200, and Connection: close lets the exchange end after that reply.
    const std::string head = "PUT " + targetOf(url) + " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                             std::to_string(first.content.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string answer = rawExchange(server().port(), head + first.content);
    EXPECT_EQ(answer.rfind("HTTP/1.1 100 Continue", 0), 0u) << answer;
    EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos) << answer;
}

TEST_P(SyncApi, clientPathsNeverBecomeFilePaths) {
    const std::vector<LocalFile> hostile = {{"../../etc/passwd", "root:x:0:0\n"},
                                            {"/etc/shadow", "shadow\n"},
                                            {"..\\..\\windows\\system32", "dll\n"},
                                            {"users/1/../../../../escape", "escape\n"}};
    const nlohmann::json answer = plan(hostile).json();
    ASSERT_EQ(answer["files"].size(), hostile.size());
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const nlohmann::json& entry = answer["files"][i];
        const std::string digest = sha256Hex(hostile[i].content);
        EXPECT_EQ(entry["path"], hostile[i].path);
        // The key depends only on the user and the content digest, as users/1/<first two hex
        // digits>/<digest>, so the client's path is echoed back but never reaches the filesystem.
        EXPECT_EQ(entry["s3_key"], "users/1/" + digest.substr(0, 2) + "/" + digest);
        ASSERT_EQ(put(entry["upload_url"], hostile[i].content).status, 200);
    }
    EXPECT_EQ(commit(answer).status, 200);
    // All four contents differ, so exactly four blob files should exist, each under users/1/, and
    // nothing may appear outside the blobs directory.
    std::size_t files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(server().dataDir() / "blobs")) {
        if (!item.is_regular_file()) continue;
        ++files;
        const std::string relative = std::filesystem::relative(item.path(), server().dataDir() / "blobs").string();
        EXPECT_EQ(relative.rfind("users/1/", 0), 0u) << relative;
    }
    EXPECT_EQ(files, hostile.size());
    EXPECT_FALSE(std::filesystem::exists(server().dataDir() / "escape"));
}

TEST_P(SyncApi, commitRefusesFilesThatWereNotUploaded) {
    const nlohmann::json answer = plan({first}).json();
    // Committing before any upload gives 409, and the detail names the missing file's path.
    const HttpReply early = commit(answer);
    EXPECT_EQ(early.status, 409);
    EXPECT_NE(early.json()["detail"].get<std::string>().find(first.path), std::string::npos);

    nlohmann::json wrongKey = answer;
    // A key with a valid shape that the plan never produced is refused with 422, and an unknown
    // source_id with 404.
    wrongKey["files"][0]["s3_key"] = "users/1/00/" + std::string(64, '0');
    EXPECT_EQ(commit(wrongKey).status, 422);
    nlohmann::json unknownSource = answer;
    unknownSource["source_id"] = "no-such-source";
    EXPECT_EQ(commit(unknownSource).status, 404);
}

TEST_P(SyncApi, planRejectsMalformedFiles) {
    // In order: no files key, files not an array, a digest too short, an empty path, a negative
    // size, a fractional size and a missing path; each must give 422.
    const std::vector<nlohmann::json> cases = {
        nlohmann::json::object(),
        {{"files", "all of them"}},
        {{"files", {{{"path", "a.txt"}, {"size", 1}, {"mtime", 1}, {"sha256", "abc"}}}}},
        {{"files", {{{"path", ""}, {"size", 1}, {"mtime", 1}, {"sha256", std::string(64, 'a')}}}}},
        {{"files", {{{"path", "a.txt"}, {"size", -1}, {"mtime", 1}, {"sha256", std::string(64, 'a')}}}}},
        {{"files", {{{"path", "a.txt"}, {"size", 1.5}, {"mtime", 1}, {"sha256", std::string(64, 'a')}}}}},
        {{"files", {{{"size", 1}, {"mtime", 1}, {"sha256", std::string(64, 'a')}}}}},
    };
    for (const nlohmann::json& body : cases) {
        const HttpReply reply = server().post("/api/sync/plan", body, bearer(account.accessToken));
        EXPECT_EQ(reply.status, 422) << body.dump() << " -> " << reply.body;
    }
}

FELTMARK_ON_BOTH_BACKENDS(SyncApi);

TEST(SyncLimits, filesOverTheUploadLimitGetNoLink) {
    TestServer server(Backend::sqlite, {"--max-upload-size", "1KiB", "--public-url", "https://sync.example.com/"});
    const Account account = server.registerAccount("big@example.com");
    const LocalFile small{"small.txt", "small"};
    // 2048 bytes exceeds the 1KiB limit, so the big file still needs uploading but gets no link,
    // while the small one's link is built on the public URL instead of the loopback address.
    const LocalFile big{"big.txt", std::string(2048, 'b')};
    const nlohmann::json answer =
        server.post("/api/sync/plan", {{"files", {small.fingerprint(), big.fingerprint()}}}, bearer(account.accessToken))
            .json();
    EXPECT_EQ(answer["files"][0]["upload_url"].get<std::string>().rfind("https://sync.example.com/api/sync/upload?", 0),
              0u);
    EXPECT_EQ(answer["files"][1]["upload_required"], true);
    EXPECT_TRUE(answer["files"][1]["upload_url"].is_null());
}

}  // namespace
}  // namespace feltmark::server::test
