/*
 * Checks the startup index. buildStartupIndexPayload turns sessions into totals and per-day rows;
 * StartupIndexSnapshot reads a payload loosely; and HandHistoryCacheService stores payloads in
 * SQLite, gzip-compressed and tied to a folder stamp. Store tests either save sessions through the
 * service or write raw rows with plant. They then load and check how the row was found, whether
 * the stamp still matches, and whether an old payload is queued to be compacted on the background
 * pool.
 */
#include "core/db/sqlite.h"
#include "core/services/hand_history_cache.h"
#include "core/services/startup_index.h"
#include "core/util/gzip.h"
#include "core/util/worker_pool.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using nlohmann::json;
using testing::makeHand;
using testing::makeSession;
using testing::TempDir;

// All times are local times in January 2024, given by day, hour and optional minute.
LocalDateTime at(int day, int hour, int minute = 0) { return LocalDateTime::fromParts(2024, 1, day, hour, minute); }

TEST(StartupIndexPayload, groupsHandsByTheirOwnLocalDay) {
    const std::vector<Session> sessions = {
        // A session dated the 15th whose last hands fall after local midnight.
        makeSession("a", at(15, 0), {makeHand("1", at(15, 23, 59), 1.0, "Alcor"), makeHand("2", at(16, 0, 1), -0.25, "Alcor")}),
        // Two files of the same table on the 16th count once; another table counts again.
        makeSession("b", at(16, 0), {makeHand("3", at(16, 10), 0.5, "Alcor")}),
        makeSession("c", at(16, 0), {makeHand("4", at(16, 11), 0.5, "Alcor")}),
        makeSession("d", at(14, 0), {makeHand("5", at(16, 12), -1.0, "Zeta")}),
    };
    // Each hand is filed under its own local day. Day 16 gets hands 2 to 5, with -0.25 + 0.5 + 0.5
    // - 1.0 = -0.25 and two tables. Day 15 keeps only hand 1. The totals add up to 0.75, and the
    // first and last session times come from the session dates (the 14th and the 16th).
    const json payload = buildStartupIndexPayload(sessions, 1'705'000'000'000);
    EXPECT_EQ(payload["version"], 1);
    EXPECT_EQ(payload["generated_at_utc"], isoUtc(1'705'000'000'000));
    EXPECT_EQ(payload["totals"]["sessions"], 4);
    EXPECT_EQ(payload["totals"]["hands"], 5);
    EXPECT_DOUBLE_EQ(payload["totals"]["pnl_usd"].get<double>(), 0.75);
    EXPECT_EQ(payload["totals"]["first_session_at_utc"], isoUtc(at(14, 0).toEpochMillis()));
    EXPECT_EQ(payload["totals"]["last_session_at_utc"], isoUtc(at(16, 0).toEpochMillis()));
    // Days are listed newest first.
    const json expectedDays = json::parse(R"([
        {"day":"2024-01-16","hands":4,"pnl_usd":-0.25,"session_count":2},
        {"day":"2024-01-15","hands":1,"pnl_usd":1.0,"session_count":1}])");
    EXPECT_EQ(payload["days"], expectedDays);

    // With no sessions there is no first session time and there are no days.
    const json empty = buildStartupIndexPayload({}, 0);
    EXPECT_TRUE(empty["totals"]["first_session_at_utc"].is_null());
    EXPECT_TRUE(empty["days"].empty());
}

TEST(StartupIndexPayload, snapshotReadsNumbersLeniently) {
    // Strings are read as numbers ("12" becomes 12), 7.9 is cut to 7, and text that is not a
    // number gives 0. In days, the number 5 is skipped because it is not an object, while the
    // object with unusable fields is kept with an empty day and 0 hands.
    const json payload = json::parse(R"({"totals":{"sessions":"12","hands":7.9,"pnl_usd":"x"},
        "days":[{"day":"2024-01-16","hands":"3","pnl_usd":1},5,{"hands":true}]})");
    const StartupIndexSnapshot snapshot = StartupIndexSnapshot::fromPayload(payload);
    EXPECT_EQ(snapshot.sessions, 12);
    EXPECT_EQ(snapshot.hands, 7);
    EXPECT_EQ(snapshot.pnlUsd, 0);
    ASSERT_EQ(snapshot.days.size(), 2u);
    EXPECT_EQ(snapshot.days[0].day, "2024-01-16");
    EXPECT_EQ(snapshot.days[0].hands, 3);
    EXPECT_EQ(snapshot.days[0].pnlUsd, 1.0);
    EXPECT_EQ(snapshot.days[1].day, "");
    EXPECT_EQ(snapshot.days[1].hands, 0);
    // A days value that is an object instead of an array gives no days.
    EXPECT_TRUE(StartupIndexSnapshot::fromPayload(json::parse(R"({"days":{}})")).days.empty());
}

// Before each test the fixture writes one hand history file with a fixed modification time
// (1,700,000,000,000 ms), which is also plant's default stamp. It builds the cache over a
// temporary database with its own one-worker background pool, so tests can wait until compaction
// is done.
class StartupIndexStore : public ::testing::Test {
protected:
    StartupIndexStore() {
        testing::writeFile(dir / "hh" / "HH20240115 Alcor - $1-$2.txt", "x");
        testing::setModified(dir / "hh" / "HH20240115 Alcor - $1-$2.txt", 1'700'000'000'000);
        HandHistoryCacheOptions options;
        options.databasePath = dir / "feltmark.db";
        options.background = background;
        options.workers = std::make_shared<WorkerPool>(1);
        cache = std::make_unique<HandHistoryCacheService>(options);
    }
    // Calls warmup before the raw insert so the service's database is set up before the row is
    // written. INSERT OR REPLACE overwrites any row already stored under the same key. The row
    // holds the path, the gzip blob of the payload's JSON text, a format tag, the stamp, and a
    // fixed 7.
    void plant(const std::string& path, const json& payload, std::int64_t stamp = 1'700'000'000'000) {
        cache->warmup();
        const std::string blob = gzipCompress(payload.dump());
        db::Connection(dir / "feltmark.db", {})
            .prepare("INSERT OR REPLACE INTO startup_index_cache VALUES (?, ?, 'gzip_json_v1_blob', ?, 7)")
            .bind(1, path)
            .bindBlob(2, {reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()})
            .bind(3, stamp)
            .run();
    }

    TempDir dir;
    std::string folder = (dir / "hh").string();
    std::shared_ptr<WorkerPool> background = std::make_shared<WorkerPool>(1);
    std::unique_ptr<HandHistoryCacheService> cache;
};

TEST_F(StartupIndexStore, savedSessionsCanBeShownFromTheIndex) {
    cache->saveSessions(folder, {makeSession("a", at(15, 0), {makeHand("1", at(15, 21), 2.5)})});
    const auto loaded = cache->loadStartupIndexWithMetrics(folder);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->stampValidated);
    EXPECT_EQ(loaded->lookupMode, "exact");
    EXPECT_GT(loaded->payloadBytes, 0);
    EXPECT_FALSE(loaded->payloadCompactionQueued);
    const StartupIndexSnapshot snapshot = loaded->snapshot();
    EXPECT_EQ(snapshot.sessions, 1);
    EXPECT_EQ(snapshot.hands, 1);
    ASSERT_EQ(snapshot.days.size(), 1u);
    EXPECT_EQ(snapshot.days[0].day, "2024-01-15");
    EXPECT_EQ(snapshot.days[0].pnlUsd, 2.5);

    // Moving the file's modification time by 500 ms makes the stored stamp stale. A normal load
    // then finds nothing, and only allowStaleCache returns the row, marked as not validated.
    testing::setModified(dir / "hh" / "HH20240115 Alcor - $1-$2.txt", 1'700'000'000'500);
    EXPECT_FALSE(cache->loadStartupIndexWithMetrics(folder));
    const auto stale = cache->loadStartupIndexWithMetrics(folder, /*allowStaleCache=*/true);
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->stampValidated);
}

TEST_F(StartupIndexStore, anUnnormalisedRowIsFoundByItsNormalisedPath) {
    // The row is stored under the folder path with a trailing slash, so an exact lookup misses it
    // and the normalised lookup finds it.
    plant(folder + "/", buildStartupIndexPayload({}, 0));
    const StartupIndexDebugInfo before = cache->startupIndexDebugInfo(folder);
    EXPECT_EQ(before.dbPath, (dir / "feltmark.db").string());
    EXPECT_EQ(before.normalizedPath, folder);
    EXPECT_FALSE(before.exactMatch);
    EXPECT_TRUE(before.normalizedMatch);
    EXPECT_EQ(before.rows, 1);

    const auto loaded = cache->loadStartupIndexWithMetrics(folder);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lookupMode, "normalized");
    // A folder with no stored row gives no result.
    EXPECT_FALSE(cache->loadStartupIndexWithMetrics((dir / "elsewhere").string()));
}

// The old payload has extra keys, a hand count stored as a string, and a null time. The first load
// returns it unchanged and queues compaction. After the background pool is idle, the stored
// payload has lost those extras, "9" has become 9, and the null has been dropped.
TEST_F(StartupIndexStore, anOldPayloadIsServedAsItIsAndCompactedInTheBackground) {
    const json old = json::parse(R"({"version":1,"generated_at_utc":"2024-01-01T00:00:00.000Z",
        "totals":{"sessions":2,"hands":"9","pnl_usd":1.5,"first_session_at_utc":null},
        "days":[{"day":"2024-01-15","hands":9,"pnl_usd":1.5,"session_count":2,"tables":["A","B"]}],
        "sessions":[{"id":"x"}],"recent_hands":[1,2,3]})");
    plant(folder, old);
    const auto loaded = cache->loadStartupIndexWithMetrics(folder);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->payload, old);
    EXPECT_TRUE(loaded->payloadCompactionQueued);
    background->waitIdle();

    const auto compacted = cache->loadStartupIndexWithMetrics(folder);
    ASSERT_TRUE(compacted);
    EXPECT_FALSE(compacted->payloadCompactionQueued);
    EXPECT_EQ(compacted->payload, json::parse(R"({"version":1,"generated_at_utc":"2024-01-01T00:00:00.000Z",
        "totals":{"sessions":2,"hands":9,"pnl_usd":1.5},
        "days":[{"day":"2024-01-15","hands":9,"pnl_usd":1.5,"session_count":2}]})"));
    EXPECT_TRUE(compacted->stampValidated);  // the stored stamp was kept
}

TEST_F(StartupIndexStore, aPayloadOfAnotherVersionIsAbsent) {
    // Only version 1 payloads are accepted; any other version counts as missing.
    plant(folder, json::parse(R"({"version":2,"days":[]})"));
    EXPECT_FALSE(cache->loadStartupIndexWithMetrics(folder));
}

}  // namespace
}  // namespace feltmark
