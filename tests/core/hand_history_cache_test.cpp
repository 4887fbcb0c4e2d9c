/*
 * Exercises the hand-history cache service against a real database file. It covers storing and
 * reading sessions under a folder stamp, per-hero matching, schema creation and upgrade,
 * background rewriting of older row formats, and rejecting damaged rows. It also covers settings,
 * the sync manifest, and behaviour under threads, locks and writers killed mid-save. Background
 * work goes to a queue executor that runs tasks only when a test drains it, so each test decides
 * when queued rewrites happen. The fixture builds the service lazily from fresh options, and
 * resetting it before calling cache() again reopens the database as a new process would.
 */
#include "core/db/sqlite.h"
#include "core/json/json_writer.h"
#include "core/services/hand_history_cache.h"
#include "core/util/base64.h"
#include "core/util/errors.h"
#include "core/util/gzip.h"
#include "core/util/worker_pool.h"
#include "tests/core/child_process.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace feltmark {
namespace {

using testing::makeHand;
using testing::makeSession;
using testing::TempDir;
using testing::writeFile;

const LocalDateTime kDay = LocalDateTime::fromParts(2024, 1, 15, 20);

// Runs posted work only when the test says so.
class QueueExecutor : public Executor {
public:
    // Only records the task; nothing runs until runAll.
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Takes one task at a time under the lock and runs it outside the lock, so a task that posts
    // more work neither deadlocks nor is skipped. The loop keeps going until the queue is empty,
    // and the returned count includes any follow-up tasks.
    std::size_t runAll() {
        std::size_t ran = 0;
        while (true) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return ran;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            ++ran;
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

std::vector<Session> sampleSessions(int count = 2, int handsEach = 3) {
    std::vector<Session> sessions;
    for (int s = 0; s < count; ++s) {
        std::vector<HandPtr> hands;
        for (int h = 0; h < handsEach; ++h) {
            hands.push_back(makeHand(std::to_string(s * 100 + h), LocalDateTime::fromParts(2024, 1, 15 - s, 20, h),
                                     h == 0 ? 1.25 : -0.5));
        }
        sessions.push_back(makeSession("2024011" + std::to_string(5 - s) + "_1",
                                       LocalDateTime::fromParts(2024, 1, 15 - s), std::move(hands)));
    }
    return sessions;
}

// The same payload JSON the service stores, used here to plant rows by hand.
std::string payloadJson(const std::vector<Session>& sessions) { return encodeSessionsPayload(sessions); }

// Serializes a session so that stored and read-back sessions compare as text.
std::string toJson(const Session& session) {
    JsonWriter out;
    session.writeJson(out);
    return out.take();
}

class CacheTest : public ::testing::Test {
protected:
    // One hand-history file with a fixed modification time gives the folder a known stamp, which
    // the tests expect saves to return.
    CacheTest() {
        writeFile(folder / "HH20240115 Alcor IV - $0.05-$0.10.txt", "x");
        setModifiedMillis("HH20240115 Alcor IV - $0.05-$0.10.txt", 1'700'000'000'000);
    }
    // The service waits for its detached work when it is destroyed, so run what is queued.
    ~CacheTest() override {
        background->runAll();
        // Closes the service while the temporary database directory still exists.
        cache_.reset();
    }

    // Built on first use from fresh options; after cache_.reset() the next call opens a new
    // service on the same file, which the tests use to simulate a restart.
    HandHistoryCacheService& cache() {
        if (!cache_) cache_ = std::make_unique<HandHistoryCacheService>(options());
        return *cache_;
    }
    HandHistoryCacheOptions options() {
        HandHistoryCacheOptions options;
        options.databasePath = dir / "data" / "feltmark.db";
        options.background = background;
        options.workers = workers;
        // Keeps waits on a locked database short, so the lock tests fail quickly rather than hang.
        options.busyTimeoutMs = 100;
        return options;
    }
    void setModifiedMillis(const std::string& name, std::int64_t millis) {
        testing::setModified(folder / name, millis);
    }
    // A second connection for looking at and planting rows.
    db::Connection raw() { return db::Connection(dir / "data" / "feltmark.db", {}); }

    TempDir dir;
    std::filesystem::path folder = dir / "hh";
    // Shared with every service built from options(), so one queue collects all of their
    // background work.
    std::shared_ptr<QueueExecutor> background = std::make_shared<QueueExecutor>();
    std::shared_ptr<WorkerPool> workers = std::make_shared<WorkerPool>(2);
    std::unique_ptr<HandHistoryCacheService> cache_;
};

TEST_F(CacheTest, createsExactlyTheFourTablesOnceAndKeepsThemOnReopen) {
    cache().warmup();
    cache_.reset();
    cache().warmup();  // a second open finds everything in place
    db::Connection db = raw();
    // After two warmups, with the service rebuilt between them, exactly these tables must exist
    // with these columns in this order.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"hand_history_cache", "path payload payload_gzip_blob payload_encoding last_scan_mtime updated_at"},
        {"app_settings", "key value"},
        {"startup_index_cache", "path payload_gzip_blob payload_encoding last_scan_mtime updated_at"},
        {"sync_manifest", "path sha256 size mtime synced_at"},
    };
    for (const auto& [table, columns] : expected) {
        // Column 1 of each table_info row is the column name.
        db::Statement info = db.prepare("PRAGMA table_info(" + table + ")");
        std::string names;
        while (info.step()) names += (names.empty() ? "" : " ") + std::string(info.text(1));
        EXPECT_EQ(names, columns) << table;
    }
    db::Statement version = db.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.integer(0), 1);
}

TEST_F(CacheTest, storesAndReadsBackSessionsWithTheFolderStamp) {
    const std::vector<Session> sessions = sampleSessions();
    // The trailing slash is dropped, so the later load without it finds this row; the returned
    // stamp is the modification time set in the fixture.
    const std::int64_t stamp = cache().saveSessions(folder.string() + "/", sessions);
    EXPECT_EQ(stamp, 1'700'000'000'000);

    const auto result = cache().loadSessionsWithStamp(folder.string());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stamp, stamp);
    EXPECT_TRUE(result->stampValidated);
    // A fresh save writes a gzip blob, so nothing is migrated or queued on this read.
    EXPECT_EQ(result->payloadStorage, "blob");
    EXPECT_TRUE(result->payloadCompressed);
    EXPECT_FALSE(result->payloadMigrated);
    EXPECT_FALSE(result->payloadMigrationQueued);
    ASSERT_EQ(result->sessions.size(), sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) EXPECT_EQ(toJson(result->sessions[i]), toJson(sessions[i]));

    db::Connection db = raw();
    db::Statement row = db.prepare(
        "SELECT c.payload, c.payload_encoding, length(c.payload_gzip_blob), i.last_scan_mtime, i.payload_encoding "
        "FROM hand_history_cache c JOIN startup_index_cache i ON i.path = c.path WHERE c.path = ?");
    row.bind(1, folder.string());
    ASSERT_TRUE(row.step());
    // The text payload column stays empty once the data lives in the blob, and payloadBytes is the
    // compressed blob's length.
    EXPECT_EQ(row.text(0), "");
    EXPECT_EQ(row.text(1), "gzip_json_v1_blob");
    EXPECT_EQ(row.integer(2), result->payloadBytes);
    EXPECT_EQ(row.integer(3), stamp);  // the index carries the same stamp
    EXPECT_EQ(row.text(4), "gzip_json_v1_blob");
}

TEST_F(CacheTest, sessionsAndIndexStoredForOneHeroAreMissedForAnother) {
    // The third argument records which hero the stored profits were worked out for.
    cache().saveSessions(folder.string(), sampleSessions(), std::string("Hero"));
    EXPECT_TRUE(cache().loadSessionsWithStamp(folder.string(), false, false, std::string("Hero")));
    EXPECT_TRUE(cache().loadStartupIndexWithMetrics(folder.string(), false, std::string("Hero")));
    // Profits were worked out for Hero; another hero's load must parse again.
    EXPECT_FALSE(cache().loadSessionsWithStamp(folder.string(), false, false, std::string("Villain")));
    EXPECT_FALSE(cache().loadStartupIndexWithMetrics(folder.string(), true, std::string("Villain")));
    // Callers that do not care about the hero, and rows from before heroes were kept, match any.
    EXPECT_TRUE(cache().loadSessionsWithStamp(folder.string()));
    // Saving without a hero replaces the row with one that every hero accepts.
    cache().saveSessions(folder.string(), sampleSessions());
    EXPECT_TRUE(cache().loadSessionsWithStamp(folder.string(), false, false, std::string("Villain")));
    EXPECT_TRUE(cache().loadStartupIndexWithMetrics(folder.string(), false, std::string("Villain")));
}

TEST_F(CacheTest, theFolderStampDecidesWhetherStoredSessionsAreValid) {
    // An older hand-history file; the stamp is the newest file's time, so this file does not set
    // it.
    writeFile(folder / "HH20240114 Old - $1-$2.txt", "y");
    setModifiedMillis("HH20240114 Old - $1-$2.txt", 1'600'000'000'000);
    cache().saveSessions(folder.string(), sampleSessions());

    // Removing an older file leaves the stamp alone.
    std::filesystem::remove(folder / "HH20240114 Old - $1-$2.txt");
    EXPECT_TRUE(cache().loadSessionsWithStamp(folder.string()));
    // A file that is not a hand history does not count.
    writeFile(folder / "notes.md", "z");
    EXPECT_TRUE(cache().loadSessionsWithStamp(folder.string()));

    // A newer file invalidates, unless a stale cache is allowed.
    setModifiedMillis("HH20240115 Alcor IV - $0.05-$0.10.txt", 1'700'000'000'001);
    // One millisecond newer than the stored stamp is enough to miss.
    EXPECT_FALSE(cache().loadSessionsWithStamp(folder.string()));
    const auto stale = cache().loadSessionsWithStamp(folder.string(), /*allowStaleCache=*/true);
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->stampValidated);
    // The stale result keeps the stored stamp, and stampMs stays 0 because the folder was not
    // checked.
    EXPECT_EQ(stale->stamp, 1'700'000'000'000);
    EXPECT_EQ(stale->stampMs, 0);

    // Without the check the folder is not even looked at.
    std::filesystem::remove_all(folder);
    // The second argument is allowStaleCache. With it set, the deleted folder is never read;
    // without it, the missing folder's stamp is 0, which differs from the stored one.
    EXPECT_TRUE(cache().loadSessionsWithStamp(folder.string(), true));
    EXPECT_FALSE(cache().loadSessionsWithStamp(folder.string(), false));
    EXPECT_EQ(cache().getDirectoryStamp(folder.string()), 0);
}

TEST_F(CacheTest, aMissingFolderIsStoredWithStampZeroAndStaysValid) {
    const std::string missing = (dir / "nowhere").string();
    // A missing folder gives stamp 0 on save and again on load, so the row still matches.
    EXPECT_EQ(cache().saveSessions(missing, sampleSessions(1)), 0);
    const auto result = cache().loadSessionsWithStamp(missing + "/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sessions.size(), 1u);
}

TEST_F(CacheTest, hydrationBuildsSessionsInSlicesOfFifty) {
    // 120 sessions of one hand each.
    cache().saveSessions(folder.string(), sampleSessions(120, 1));
    struct Case {
        bool hydration;
        int steps;
    };
    // With hydration, each step() builds at most 50 sessions and returns whether more remain. For
    // 120 sessions the calls reach 50, 100 and then 120, returning true, true, false, so steps
    // ends at 3. Without hydration one call builds all 120 and returns false, leaving steps at 1.
    for (const Case c : {Case{true, 3}, Case{false, 1}}) {
        auto load = cache().beginLoadSessions(folder.string(), false, c.hydration);
        ASSERT_TRUE(load);
        int steps = 1;
        while (load->step()) ++steps;
        EXPECT_EQ(steps, c.steps);
        const CachedSessionsResult result = load->finish();
        ASSERT_EQ(result.sessions.size(), 120u);
        EXPECT_EQ(result.sessions[119].id, sampleSessions(120, 1)[119].id);  // payload order kept
    }
}

TEST_F(CacheTest, anOldDatabaseGainsTheNewColumnsAndItsPlainRowsAreRewrittenAsBlobs) {
    // Plants a table with only four columns and a plain JSON payload; opening it must add the
    // missing columns before the row can be read.
    const std::string json = payloadJson(sampleSessions());
    {
        db::Connection db = raw();
        db.exec(
            "CREATE TABLE hand_history_cache (path TEXT PRIMARY KEY, payload TEXT NOT NULL, "
            "last_scan_mtime INTEGER NOT NULL, updated_at INTEGER NOT NULL)");
        db.prepare("INSERT INTO hand_history_cache VALUES (?, ?, ?, 5)")
            .bind(1, folder.string())
            .bind(2, json)
            .bind(3, std::int64_t{1'700'000'000'000})
            .run();
    }
    const auto result = cache().loadSessionsWithStamp(folder.string());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->payloadStorage, "plain");
    EXPECT_FALSE(result->payloadCompressed);
    EXPECT_TRUE(result->payloadMigrated);
    // Reading a plain row queues one background rewrite; payloadBytes is the plain JSON length.
    EXPECT_TRUE(result->payloadMigrationQueued);
    EXPECT_EQ(result->payloadBytes, static_cast<std::int64_t>(json.size()));
    EXPECT_EQ(result->sessions.size(), 2u);
    // A second load while the rewrite is pending does not queue another.
    EXPECT_FALSE(cache().loadSessionsWithStamp(folder.string())->payloadMigrationQueued);
    // Exactly one rewrite ran, although two loads saw the plain row.
    EXPECT_EQ(background->runAll(), 1u);

    db::Connection db = raw();
    db::Statement row = db.prepare(
        "SELECT payload, payload_gzip_blob, payload_encoding, last_scan_mtime, updated_at FROM hand_history_cache");
    ASSERT_TRUE(row.step());
    // After the rewrite the text column is empty, the blob inflates to the original JSON, the
    // stamp is unchanged and updated_at has moved past the planted 5.
    EXPECT_EQ(row.text(0), "");
    const TextBuffer inflated = gunzip(row.blob(1));
    EXPECT_EQ(std::string_view(inflated.data(), inflated.size()), json);
    EXPECT_EQ(row.text(2), "gzip_json_v1_blob");
    EXPECT_EQ(row.integer(3), 1'700'000'000'000);
    EXPECT_GT(row.integer(4), 5);

    const auto again = cache().loadSessionsWithStamp(folder.string());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payloadStorage, "blob");
    EXPECT_FALSE(again->payloadMigrationQueued);
}

TEST_F(CacheTest, aGz64RowIsRewrittenWithTheSameCompressedBytes) {
    // Plants a row whose text payload is a gz64: prefix followed by base64 of gzip data.
    const std::string compressed = gzipCompress(payloadJson(sampleSessions()));
    cache().warmup();
    raw().prepare("INSERT INTO hand_history_cache (path, payload, last_scan_mtime, updated_at) VALUES (?, ?, ?, 1)")
        .bind(1, folder.string())
        .bind(2, "gz64:" + base64Encode(compressed))
        .bind(3, std::int64_t{1'700'000'000'000})
        .run();
    const auto result = cache().loadSessionsWithStamp(folder.string());
    ASSERT_TRUE(result);
    // The data is already compressed, so payloadMigrated stays false, yet a rewrite into the blob
    // column is still queued; payloadBytes counts the compressed bytes, not the base64 text.
    EXPECT_EQ(result->payloadStorage, "gz64");
    EXPECT_TRUE(result->payloadCompressed);
    EXPECT_FALSE(result->payloadMigrated);
    EXPECT_TRUE(result->payloadMigrationQueued);
    EXPECT_EQ(result->payloadBytes, static_cast<std::int64_t>(compressed.size()));
    background->runAll();
    db::Statement row = raw().prepare("SELECT payload, payload_gzip_blob FROM hand_history_cache");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), "");
    // The blob holds the decoded bytes exactly, not a fresh compression of the JSON.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.blob(1).data()), row.blob(1).size()), compressed);
}

TEST_F(CacheTest, aRewriteNeverUndoesANewerSave) {
    cache().warmup();
    raw().prepare("INSERT INTO hand_history_cache (path, payload, last_scan_mtime, updated_at) VALUES (?, ?, ?, 1)")
        .bind(1, folder.string())
        .bind(2, payloadJson(sampleSessions(1)))
        .bind(3, std::int64_t{1'700'000'000'000})
        .run();
    // A plain one-session row queues its rewrite, and then a save of three sessions lands before
    // the queue runs.
    ASSERT_TRUE(cache().loadSessionsWithStamp(folder.string())->payloadMigrationQueued);
    cache().saveSessions(folder.string(), sampleSessions(3));
    background->runAll();
    // The queued rewrite, run afterwards, must leave the three-session save in place.
    EXPECT_EQ(cache().loadSessionsWithStamp(folder.string())->sessions.size(), 3u);
}

TEST_F(CacheTest, aDamagedRowFailsItsLoadAndLeavesOtherRowsAlone) {
    const std::string json = payloadJson(sampleSessions());
    const std::string good = gzipCompress(json);
    std::string missingKey = json;
    // The 9 and 8 below are the lengths of the replaced substrings, so each change touches only
    // that key or that table name.
    missingKey.replace(missingKey.find(R"("stakes":)"), 9, R"("stakez":)");
    std::string badUtf8 = json;
    badUtf8.replace(badUtf8.find("Alcor IV"), 8, "Alcor \xC3\x28");
    struct Case {
        std::string name;
        std::string blob;
        bool absent;  // read as nothing stored rather than as a failure
    };
    const Case cases[] = {
        {"truncated gzip", good.substr(0, good.size() / 2), false},
        {"flipped byte", [&] {
             std::string flipped = good;
             flipped[flipped.size() / 3] ^= 0x20;
             return flipped;
         }(), false},
        {"invalid UTF-8", gzipCompress(badUtf8), false},
        {"not JSON", gzipCompress(json.substr(0, json.size() - 40)), false},
        {"session missing a key", gzipCompress(missingKey), false},
        {"sessions not a list", gzipCompress(R"({"version":1,"sessions":{}})"), false},
        {"wrong version", gzipCompress(R"({"version":2,"sessions":[]})"), true},
        {"no version", gzipCompress(R"({"sessions":[]})"), true},
    };
    const std::string other = (dir / "other").string();
    // An unrelated row that must keep loading after each damaged read.
    cache().saveSessions(other, sampleSessions(1));
    for (const Case& c : cases) {
        cache().warmup();
        // INSERT OR REPLACE puts each case's blob into the same path's row, replacing the previous
        // case.
        raw().prepare(
                 "INSERT OR REPLACE INTO hand_history_cache (path, payload, payload_gzip_blob, payload_encoding, "
                 "last_scan_mtime, updated_at) VALUES (?, '', ?, 'gzip_json_v1_blob', ?, 1)")
            .bind(1, folder.string())
            .bindBlob(2, {reinterpret_cast<const std::uint8_t*>(c.blob.data()), c.blob.size()})
            .bind(3, std::int64_t{1'700'000'000'000})
            .run();
        if (c.absent) {
            EXPECT_FALSE(cache().loadSessionsWithStamp(folder.string())) << c.name;
        } else {
            EXPECT_THROW(cache().loadSessionsWithStamp(folder.string()), FormatError) << c.name;
        }
        EXPECT_EQ(cache().loadSessionsWithStamp(other)->sessions.size(), 1u) << c.name;
    }
}

TEST_F(CacheTest, pathsWithAndWithoutATrailingSlashShareOneRow) {
    // Both saves normalize to one path, so the second replaces the first and the stored key has no
    // trailing slash.
    cache().saveSessions("/nonexistent/feltmark/a/b/", sampleSessions(1));
    cache().saveSessions("/nonexistent/feltmark/a/b", sampleSessions(2));
    EXPECT_EQ(cache().loadSessionsWithStamp("/nonexistent/feltmark/a/b/")->sessions.size(), 2u);
    db::Statement count = raw().prepare("SELECT count(*), min(path) FROM hand_history_cache");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 1);
    EXPECT_EQ(count.text(1), "/nonexistent/feltmark/a/b");
}

TEST_F(CacheTest, settingsAreStoredAndReplaced) {
    // A setting that was never saved reads as an empty optional.
    EXPECT_FALSE(cache().getSetting("last_hand_history_dir"));
    cache().saveSetting("last_hand_history_dir", "/one");
    cache().saveSetting("last_hand_history_dir", "/two");
    EXPECT_EQ(cache().getSetting("last_hand_history_dir"), "/two");
}

TEST_F(CacheTest, manifestLookupsGoInSlicesOfFiveHundred) {
    // Counts only the manifest lookup statements the service traces.
    std::atomic<int> lookups{0};
    HandHistoryCacheOptions traced = options();
    traced.traceSql = [&](std::string_view sql) {
        if (sql.starts_with("SELECT path, sha256 FROM sync_manifest WHERE path IN (")) ++lookups;
    };
    HandHistoryCacheService service(traced);
    // An empty path list returns an empty map without any lookup, since the final count is still
    // 3.
    EXPECT_TRUE(service.getSyncedManifest({}).empty());
    std::vector<SyncManifestEntry> synced;
    std::vector<std::string> paths;
    for (int i = 0; i < 1200; ++i) {
        paths.push_back("/hh/file" + std::to_string(i) + ".txt");
        // Every third path is synced, so 400 of the 1200 paths have entries.
        if (i % 3 == 0) synced.push_back({paths.back(), "sha" + std::to_string(i), i, 1000 + i});
    }
    service.markSynced(synced);
    service.markSynced({});
    const std::map<std::string, std::string> found = service.getSyncedManifest(paths);
    // 1200 paths in slices of 500 give three queries of 500, 500 and 200 paths.
    EXPECT_EQ(lookups, 3);
    ASSERT_EQ(found.size(), 400u);
    // 999 is a multiple of 3, so it was synced; 1 is not.
    EXPECT_EQ(found.at("/hh/file999.txt"), "sha999");
    EXPECT_FALSE(found.count("/hh/file1.txt"));
}

TEST_F(CacheTest, concurrentCallersShareOneOpening) {
    // Counts how often the schema statements run.
    std::atomic<int> schemaRuns{0};
    HandHistoryCacheOptions traced = options();
    traced.traceSql = [&](std::string_view sql) {
        if (sql.starts_with("CREATE TABLE IF NOT EXISTS app_settings")) ++schemaRuns;
    };
    HandHistoryCacheService service(traced);
    std::vector<std::thread> callers;
    // Eight threads make their first call at once, and the schema must still be created only once,
    // so they share one opening.
    for (int i = 0; i < 8; ++i) callers.emplace_back([&service] { service.getSetting("sync_device_id"); });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(schemaRuns, 1);
}

TEST_F(CacheTest, aFailedOpeningIsRetriedByTheNextCall) {
    // A plain file where the data directory belongs makes opening fail.
    writeFile(dir / "data", "a file where the folder should be");
    try {
        cache().getSetting("k");
        FAIL() << "opened";
    } catch (const db::DatabaseError& error) {
        // The error names the database file.
        EXPECT_NE(std::string(error.what()).find("feltmark.db"), std::string::npos) << error.what();
    }
    std::filesystem::remove(dir / "data");
    // The failed opening is not remembered: once the file is gone, the next call opens the
    // database.
    cache().saveSetting("k", "v");
    EXPECT_EQ(cache().getSetting("k"), "v");
}

TEST_F(CacheTest, aDatabaseLockedByAnotherProcessGivesAClearError) {
    cache().saveSetting("k", "v");
    cache_.reset();
    // The child prints "locked" once it holds the database lock.
    testing::ChildProcess holder({FELTMARK_DB_CHILD, "lock", (dir / "data" / "feltmark.db").string()});
    ASSERT_EQ(holder.readLine(), "locked");
    try {
        // Waits at most the 100 ms busy timeout, then throws.
        cache().loadSessionsWithStamp(folder.string());
        FAIL() << "no error";
    } catch (const db::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("database is locked"), std::string::npos) << error.what();
    }
    holder.kill();
    // After the child is killed, the same service works again.
    EXPECT_EQ(cache().getSetting("k"), "v");  // usable once the lock is gone
}

TEST_F(CacheTest, aProcessKilledWhileSavingLeavesACompleteRow) {
    const std::string database = (dir / "data" / "feltmark.db").string();
    // A first complete save of one session with five hands.
    cache().saveSessions(folder.string(), sampleSessions(1, 5));
    cache_.reset();
    bool sawHotJournal = false;
    // Up to 20 attempts, each starting a child that saves to the same row; the child is killed as
    // soon as its journal file appears, that is, while a write transaction is open.
    for (int attempt = 0; attempt < 20 && !sawHotJournal; ++attempt) {
        testing::ChildProcess writer({FELTMARK_DB_CHILD, "save", database, folder.string()});
        ASSERT_EQ(writer.readLine(), "saving 0");
        // Kill it as soon as it is inside a write transaction (its journal exists).
        for (int i = 0; i < 20000 && !sawHotJournal; ++i) {
            // Polls every 50 microseconds, up to 20000 times per attempt.
            sawHotJournal = std::filesystem::exists(database + "-journal");
            if (!sawHotJournal) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        writer.kill();
    }
    ASSERT_TRUE(sawHotJournal);
    const auto result = cache().loadSessionsWithStamp(folder.string());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sessions.size(), 1u);
    const std::size_t hands = result->sessions[0].hands.size();
    // The row must be either the earlier five-hand save or a complete save from the child, never a
    // mix, and the stored summary's hand total must agree with the hands read.
    EXPECT_TRUE(hands == 5 || hands == 20000 || hands == 20001) << hands;
    EXPECT_EQ(static_cast<std::size_t>(result->sessions[0].summary.totalHands), hands);
}

}  // namespace
}  // namespace feltmark
