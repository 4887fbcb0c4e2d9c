/*
 * Exercises HandSummaryUploadQueue, a SQLite-backed queue of hand summaries waiting for upload.
 * Summaries enter through enqueueAll, keyed by hand id and hash, and fetchBatch returns due rows
 * without removing them. markUploaded deletes rows by key, and markFailed raises the attempt
 * count, stores the error and schedules a retry with a doubling delay. The fixture drives the
 * queue's clock through the atomic `now` and reads the table over a second connection. Later tests
 * share the same file with HandHistoryCacheService.
 */
#include "core/ai/hand_summary_upload_queue.h"
#include "core/db/sqlite.h"
#include "core/services/hand_history_cache.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace feltmark {
namespace {

using testing::TempDir;

// A queue key is the hand id and the hash joined by '|', so summary("1001") is stored under
// "1001|aa". The hash parameter lets a test change a hand without changing its id.
nlohmann::json summary(const std::string& handId, const std::string& hash = "aa") {
    return {{"hand_id", handId}, {"hand_hash", hash}, {"site", "pokerstars"}, {"hero_profit_usd", -2.5}};
}

std::vector<nlohmann::json> summaries(int from, int count) {
    std::vector<nlohmann::json> list;
    for (int i = from; i < from + count; ++i) list.push_back(summary(std::to_string(i)));
    return list;
}

std::vector<std::string> keysOf(const std::vector<HandSummaryQueueItem>& items) {
    std::vector<std::string> keys;
    for (const auto& item : items) keys.push_back(item.key);
    return keys;
}

HandHistoryCacheService::Options cacheAt(const std::filesystem::path& path) {
    HandHistoryCacheService::Options options;
    options.databasePath = path;
    return options;
}

// Mirrors the queue columns that row() reads back. Times are in the fixture clock's milliseconds,
// the unit retryDelayMs names.
struct Row {
    std::int64_t attempts = 0;
    std::int64_t nextAttemptAt = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::string> lastError;
};

class QueueTest : public ::testing::Test {
protected:
    HandSummaryUploadQueue::Options options() {
        HandSummaryUploadQueue::Options options;
        options.databasePath = dbPath;
        // The queue reads its time from this lambda, so tests move time by changing `now`. The
        // value is atomic because the threaded test reads it from several threads, and the lambda
        // captures this, so no queue may outlive the fixture.
        options.now = [this] { return now.load(); };
        return options;
    }

    // A second connection, as another reader of the file would have.
    db::Connection& inspect() {
        // The connection opens on first use, which comes after the queue has created the file.
        if (!inspector) inspector = std::make_unique<db::Connection>(dbPath, db::Connection::Options{});
        return *inspector;
    }

    std::int64_t count(const std::string& where = "1") {
        // `where` is pasted into the SQL as text; the default "1" matches every row.
        db::Statement query = inspect().prepare("SELECT COUNT(*) FROM ai_hand_summary_queue WHERE " + where);
        query.step();
        return query.integer(0);
    }

    std::optional<Row> row(const std::string& key) {
        db::Statement query = inspect().prepare(
            "SELECT attempts, next_attempt_at, created_at, updated_at, last_error FROM ai_hand_summary_queue "
            "WHERE key = ?");
        query.bind(1, key);
        // A missing row yields nullopt, which the tests use to show a row was deleted or cut.
        if (!query.step()) return std::nullopt;
        return Row{query.integer(0), query.integer(1), query.integer(2), query.integer(3),
                   query.isNull(4) ? std::nullopt : std::optional<std::string>(query.text(4))};
    }

    TempDir dir;
    std::filesystem::path dbPath = dir / "databases" / "feltmark.db";
    std::atomic<std::int64_t> now{1'700'000'000'000};
    // Members are built in declaration order, and options() reads dbPath and now, so both must
    // stay declared before queue.
    HandSummaryUploadQueue queue{options()};
    std::unique_ptr<db::Connection> inspector;
};

TEST_F(QueueTest, createsItsTableWithTheColumnsInOrder) {
    // Construction leaves the file alone, as the unopenable-database test shows, so this call is
    // what creates the table before it is inspected.
    queue.fetchBatch();
    db::Statement info = inspect().prepare("PRAGMA table_info(ai_hand_summary_queue)");
    std::vector<std::string> columns;
    while (info.step()) {
        std::string column = std::string(info.text(1)) + " " + std::string(info.text(2));
        if (info.integer(3)) column += " NOT NULL";
        if (info.integer(5)) column += " PK";
        columns.push_back(column);
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"key TEXT PK", "payload TEXT NOT NULL", "attempts INTEGER NOT NULL",
                                                 "next_attempt_at INTEGER NOT NULL", "created_at INTEGER NOT NULL",
                                                 "updated_at INTEGER NOT NULL", "last_error TEXT"}));
}

TEST_F(QueueTest, aNewSummaryIsDueAtOnceWithItsPayload) {
    queue.enqueueAll({summary("1001")});
    const auto batch = queue.fetchBatch();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].key, "1001|aa");
    EXPECT_EQ(batch[0].payload, summary("1001"));
    EXPECT_EQ(batch[0].attempts, 0);
    const Row stored = row("1001|aa").value();
    // A next_attempt_at of 0 makes a new row due at any clock value.
    EXPECT_EQ(stored.nextAttemptAt, 0);
    EXPECT_EQ(stored.createdAt, now.load());
    EXPECT_EQ(stored.updatedAt, now.load());
    EXPECT_EQ(stored.lastError, std::nullopt);
}

TEST_F(QueueTest, theSameHandQueuesOnceAndAChangedHandQueuesAgain) {
    // Duplicates within one call and across calls collapse onto one row. A new hash for the same
    // hand id makes a new key and a second row.
    queue.enqueueAll({summary("1001"), summary("1001")});
    queue.enqueueAll({summary("1001")});
    EXPECT_EQ(count(), 1);
    queue.enqueueAll({summary("1001", "bb")});
    EXPECT_EQ(keysOf(queue.fetchBatch()), (std::vector<std::string>{"1001|aa", "1001|bb"}));
}

TEST_F(QueueTest, requeueingKeepsTheAttemptsAndTheSchedule) {
    queue.enqueueAll({summary("1001")});
    // Failing the fetched row sets its attempts to 1, stores the error and moves its retry five
    // seconds on.
    queue.markFailed(queue.fetchBatch(), "HTTP 503");
    const Row failed = row("1001|aa").value();
    now += 1000;
    // Enqueueing an existing key, even later, leaves its attempts, retry time, creation time and
    // error as they were.
    queue.enqueueAll({summary("1001")});
    const Row after = row("1001|aa").value();
    EXPECT_EQ(after.attempts, 1);
    EXPECT_EQ(after.nextAttemptAt, failed.nextAttemptAt);
    EXPECT_EQ(after.createdAt, failed.createdAt);
    EXPECT_EQ(after.lastError, "HTTP 503");
}

TEST_F(QueueTest, keysHaveEmptyPartsForMissingValuesAndSummariesWithoutEitherAreSkipped) {
    // A missing hand_id or hand_hash leaves that side of the key empty. A summary with neither,
    // with both null, or that is not an object is not queued at all.
    queue.enqueueAll({nlohmann::json{{"hand_id", "7"}}, nlohmann::json{{"hand_hash", "cc"}},
                      nlohmann::json{{"site", "pokerstars"}},
                      nlohmann::json{{"hand_id", nullptr}, {"hand_hash", nullptr}}, nlohmann::json::array()});
    EXPECT_EQ(keysOf(queue.fetchBatch()), (std::vector<std::string>{"7|", "|cc"}));
}

TEST_F(QueueTest, failuresBackOffFromFiveSecondsToTenMinutes) {
    queue.enqueueAll({summary("1001")});
    // Each delay is 5,000 ms doubled per earlier failure and capped at 600,000. The eighth failure
    // would need 5,000 × 128 = 640,000, so it and every later failure wait ten minutes.
    const std::int64_t expectedDelays[] = {5'000, 10'000, 20'000, 40'000, 80'000, 160'000, 320'000, 600'000, 600'000};
    for (std::size_t failure = 0; failure < std::size(expectedDelays); ++failure) {
        const auto batch = queue.fetchBatch();
        ASSERT_EQ(batch.size(), 1u) << "failure " << failure;
        // The batch reports how many failures came before this fetch.
        EXPECT_EQ(batch[0].attempts, static_cast<std::int64_t>(failure));
        queue.markFailed(batch, "failure " + std::to_string(failure + 1));
        const Row stored = row("1001|aa").value();
        EXPECT_EQ(stored.attempts, static_cast<std::int64_t>(failure + 1));
        EXPECT_EQ(stored.nextAttemptAt - now, expectedDelays[failure]) << "after failure " << failure + 1;
        EXPECT_EQ(stored.updatedAt, now.load());
        EXPECT_EQ(stored.lastError, "failure " + std::to_string(failure + 1));

        // One millisecond short of the retry time the row is held back. The next millisecond
        // reaches next_attempt_at exactly, so the row is due again at the loop's next fetch.
        now += expectedDelays[failure] - 1;
        EXPECT_TRUE(queue.fetchBatch().empty()) << "not due yet";
        now += 1;
    }
}

TEST_F(QueueTest, theDelayStaysCappedForRowsThatFailedForDays) {
    // Very large counts, including 63, 64 and far beyond, where doubling by a shift would exceed
    // 64 bits, must still return the cap.
    for (const std::int64_t attempts : {7, 8, 63, 64, 1000, 1'000'000}) {
        EXPECT_EQ(HandSummaryUploadQueue::retryDelayMs(attempts), 600'000) << attempts;
    }
    // 6 is the last count below the cap, since 5,000 × 2^6 = 320,000.
    EXPECT_EQ(HandSummaryUploadQueue::retryDelayMs(6), 320'000);
    EXPECT_EQ(HandSummaryUploadQueue::retryDelayMs(0), 5'000);
}

TEST_F(QueueTest, onlyTheGivenRowsAreMarked) {
    queue.enqueueAll(summaries(0, 3));
    auto batch = queue.fetchBatch();
    // Single-row lists touch only their key, and empty lists are accepted and change nothing.
    // Uploaded rows are deleted, while failed rows stay with their error but are not due until
    // their retry.
    queue.markFailed({batch[1]}, "timeout");
    queue.markUploaded({batch[0].key});
    queue.markUploaded({});
    queue.markFailed({}, "nothing");
    EXPECT_EQ(keysOf(queue.fetchBatch()), (std::vector<std::string>{"2|aa"}));
    EXPECT_EQ(row("1|aa")->lastError, "timeout");
    EXPECT_EQ(row("0|aa"), std::nullopt);
}

TEST_F(QueueTest, beyondSixThousandRowsTheOldestAreCut) {
    // 6,000 rows is the limit; past it, the rows with the oldest created_at are deleted.
    queue.enqueueAll(summaries(0, 6000));
    EXPECT_EQ(count(), 6000);
    // The clock moves forward first, so the new rows are created later than the first 6,000. The
    // 100 rows cut are therefore ids 0 to 99, and all the new rows survive.
    now += 1000;
    queue.enqueueAll(summaries(10'000, 100));
    EXPECT_EQ(count(), 6000);
    EXPECT_EQ(count("created_at = " + std::to_string(now.load())), 100) << "the new rows stay";
    for (int i = 0; i < 100; ++i) EXPECT_EQ(row(std::to_string(i) + "|aa"), std::nullopt) << i;
    EXPECT_TRUE(row("100|aa").has_value());
}

TEST_F(QueueTest, theOldestByCreationAreCutWhateverTheirOrderOfInsertion) {
    const std::int64_t start = now;
    queue.enqueueAll(summaries(0, 3000));
    now = start - 60'000;  // the clock was set back: these rows count as older
    queue.enqueueAll(summaries(5000, 50));
    now = start + 60'000;
    queue.enqueueAll(summaries(6000, 3000));
    // 6,050 rows exceed the limit by 50. The 50 created while the clock was set back are oldest by
    // created_at, so they go even though they were inserted second.
    EXPECT_EQ(count(), 6000);
    EXPECT_EQ(count("created_at < " + std::to_string(start)), 0);
    EXPECT_EQ(count("created_at = " + std::to_string(start)), 3000);
}

TEST_F(QueueTest, dueRowsComeInBatchesOf120EarliestDueThenOldestFirst) {
    // Seven groups of 100, each one millisecond after the last, give 700 rows with rising creation
    // times.
    for (int group = 0; group < 7; ++group) {
        queue.enqueueAll(summaries(group * 100, 100));
        now += 1;
    }
    // The first 50 hands failed once and wait until their retry.
    auto first = queue.fetchBatch();
    // The first batch holds ids 0 to 119. Keeping its first 50 fails ids 0 to 49 and sets their
    // retry to 5,000 ms after the current clock.
    first.resize(50);
    queue.markFailed(first, "HTTP 500");
    // After a minute every row is due. The failed rows have a later next_attempt_at than the
    // others' 0, so they come last.
    now += 60'000;

    std::vector<std::string> sent;
    std::vector<std::size_t> sizes;
    while (true) {
        const auto batch = queue.fetchBatch();
        if (batch.empty()) break;
        sizes.push_back(batch.size());
        for (const auto& key : keysOf(batch)) sent.push_back(key);
        queue.markUploaded(keysOf(batch));
    }
    // 700 due rows at 120 per batch give five full batches and 100 left over.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{120, 120, 120, 120, 120, 100}));
    std::vector<std::string> expected;
    // Within one creation time the order follows enqueueing, not key text; text order would put 10
    // before 2.
    for (int i = 50; i < 700; ++i) expected.push_back(std::to_string(i) + "|aa");
    for (int i = 0; i < 50; ++i) expected.push_back(std::to_string(i) + "|aa");
    EXPECT_EQ(sent, expected);
    // markUploaded has deleted every row.
    EXPECT_EQ(count(), 0);
}

TEST_F(QueueTest, aStoredPayloadThatIsNotAnObjectReadsAsAnEmptyObject) {
    queue.enqueueAll({summary("1")});
    // Rows inserted directly do not pass through the queue's own writes, so their payloads can be
    // truncated JSON, an array, a string, empty text or null.
    db::Statement insert = inspect().prepare(
        "INSERT INTO ai_hand_summary_queue (key, payload, attempts, next_attempt_at, created_at, updated_at) "
        "VALUES (?, ?, 0, 0, ?, 0)");
    const std::vector<std::string> payloads = {"{\"hand_id\": \"2\"", "[1, 2]", "\"text\"", "", "null"};
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        // Creation times after the valid row, rising with i, make the batch order match the
        // payloads list. The null-key row, created at now + 99, comes last.
        const std::int64_t createdAt = now + static_cast<std::int64_t>(i) + 1;
        insert.bind(1, "bad" + std::to_string(i)).bind(2, payloads[i]).bind(3, createdAt).run();
    }
    insert.bindNull(1).bind(2, "{}").bind(3, now + 99).run();

    const auto batch = queue.fetchBatch();
    // The seven rows are the valid row, the five bad payloads and the null-key row.
    ASSERT_EQ(batch.size(), 7u);
    EXPECT_EQ(batch[0].payload, summary("1"));
    for (std::size_t i = 1; i <= payloads.size(); ++i) {
        EXPECT_EQ(batch[i].key, "bad" + std::to_string(i - 1));
        EXPECT_EQ(batch[i].payload, nlohmann::json::object()) << payloads[i - 1];
    }
    EXPECT_EQ(batch[6].key, "") << "a null key reads as empty";
}

TEST_F(QueueTest, textThatIsNotUtf8IsStoredReplacedRatherThanFailingTheBatch) {
    // \xE9 alone is not valid UTF-8. The queue stores the replacement character U+FFFD, whose
    // UTF-8 bytes are expected, and the second summary still goes in.
    queue.enqueueAll({{{"hand_id", "1"}, {"hand_hash", "aa"}, {"table_name", "Caf\xE9"}}, summary("2")});
    const auto batch = queue.fetchBatch();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].payload["table_name"], "Caf\xEF\xBF\xBD");
}

TEST_F(QueueTest, theQueueSurvivesARestart) {
    queue.enqueueAll(summaries(0, 2));
    // Only the first row, 0|aa, fails, and its retry comes five seconds later.
    queue.markFailed({queue.fetchBatch()[0]}, "offline");
    // A second queue on the same file sees the rows the first one left, attempt counts included.
    HandSummaryUploadQueue reopened(options());
    // Five seconds reaches the retry time exactly, so both rows are due, with the failed one last.
    now += 5'000;
    const auto batch = reopened.fetchBatch();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].key, "1|aa");
    EXPECT_EQ(batch[1].attempts, 1);
}

TEST_F(QueueTest, anUnopenableDatabaseFailsEachCallAndALaterCallCanSucceed) {
    std::filesystem::create_directories(dbPath.parent_path());
    // A directory at the database path makes every attempt to open it fail.
    std::filesystem::create_directories(dbPath);  // a folder where the file should be
    EXPECT_THROW(queue.fetchBatch(), db::DatabaseError);
    EXPECT_THROW(queue.enqueueAll({summary("1")}), db::DatabaseError);
    // remove deletes the empty directory, and the next call opens the file normally because the
    // queue keeps no memory of the earlier failure.
    std::filesystem::remove(dbPath);
    queue.enqueueAll({summary("1")});
    EXPECT_EQ(queue.fetchBatch().size(), 1u);
}

TEST_F(QueueTest, sharesTheFileWithTheCacheWithoutDisturbingIt) {
    // The cache and the queue open the same file, and writes to each must leave the other's data
    // unchanged.
    HandHistoryCacheService cache(cacheAt(dbPath));
    cache.saveSetting("hero_name", "Hero");
    cache.markSynced({SyncManifestEntry{"/hh/a.txt", "abc", 10, 20}});
    queue.enqueueAll(summaries(0, 5));
    cache.saveSetting("hero_name", "Villain");
    queue.markUploaded({"0|aa"});

    EXPECT_EQ(cache.getSetting("hero_name"), "Villain");
    EXPECT_EQ(cache.getSyncedManifest({"/hh/a.txt"}).size(), 1u);
    // Four of the five rows remain after one upload.
    EXPECT_EQ(queue.fetchBatch().size(), 4u);

    // Either may create the file first.
    const std::filesystem::path second = dir / "second.db";
    HandSummaryUploadQueue::Options queueOptions = options();
    queueOptions.databasePath = second;
    // Here the queue creates the file and its table first, and the cache then opens the file and
    // adds its own data.
    HandSummaryUploadQueue firstQueue(queueOptions);
    firstQueue.enqueueAll({summary("9")});
    HandHistoryCacheService laterCache(cacheAt(second));
    laterCache.saveSetting("k", "v");
    EXPECT_EQ(laterCache.getSetting("k"), "v");
    EXPECT_EQ(firstQueue.fetchBatch().size(), 1u);
}

TEST_F(QueueTest, callsFromSeveralThreadsAtOnceAllLand) {
    HandHistoryCacheService cache(cacheAt(dbPath));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread enqueues four new keys per round, so 4 threads × 10 rounds × 4 keys give 160
        // distinct rows. fetchBatch removes nothing, so all 160 remain while cache writes
        // interleave on the same file.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                queue.enqueueAll(summaries(t * 1000 + i * 4, 4));
                queue.fetchBatch();
                cache.saveSetting("thread" + std::to_string(t), std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(count(), 160);
    // Each thread writes its own setting, and thread 3's last round is 9.
    EXPECT_EQ(cache.getSetting("thread3"), "9");
}

}  // namespace
}  // namespace feltmark
