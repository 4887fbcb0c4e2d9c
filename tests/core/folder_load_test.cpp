/*
 * Drives loadFolder end to end against a real database file. A folder of hand-history files is
 * loaded several times, and each report's source ("parse", "cache" or "index") and per-step
 * outcomes show which path the load took. The fixture builds a new cache service for every load,
 * so state carries between loads only through the database file. Later tests truncate a stored
 * row, make the database unopenable or lock it from another process, and check that loading still
 * falls back to parsing and reports why.
 */
#include "cli/hhgen/corpus_writer.h"
#include "core/db/sqlite.h"
#include "core/json/json_writer.h"
#include "core/services/file_service.h"
#include "core/services/folder_load.h"
#include "core/services/hand_history_cache.h"
#include "core/util/worker_pool.h"
#include "tests/core/child_process.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using testing::TempDir;

class FolderLoadTest : public ::testing::Test {
protected:
    // Both files hold the same fixture, so the folder yields two sessions of two hands each; the
    // first test's totals of 4 hands and -19.8 profit are twice one file's.
    FolderLoadTest() {
        const std::string hands = testing::readFixture("two_hands.txt");
        testing::writeFile(folder / "HH20240115 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt", hands);
        testing::writeFile(folder / "HH20240116 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt", hands);
        options.databasePath = dir / "feltmark.db";
        options.workers = pool;
        // A short busy timeout keeps the locked-database test from waiting long before it falls
        // back to parsing.
        options.busyTimeoutMs = 50;
    }

    // Builds a new cache service per call, so each load opens the database afresh, as a restart
    // would.
    FolderLoadReport load(bool preferIndex = false) {
        HandHistoryCacheService cache(options);
        return loadFolder(files, cache, folder.string(), preferIndex);
    }

    // Returns a readable placeholder instead of failing when the step is absent, so an assertion
    // message names the missing step.
    std::string outcome(const FolderLoadReport& report, const std::string& step) {
        for (const FolderLoadStep& s : report.steps) {
            if (s.name == step) return s.outcome;
        }
        return "(no step " + step + ")";
    }

    TempDir dir;
    // Declared after dir, which it is built from; members initialize in declaration order.
    std::filesystem::path folder = dir / "hh";
    // Shared by the file service and the cache options.
    std::shared_ptr<WorkerPool> pool = std::make_shared<WorkerPool>(2);
    FileService files{"Hero", pool};
    HandHistoryCacheOptions options;
};

TEST_F(FolderLoadTest, parsesOnceThenReadsTheCacheOrTheIndex) {
    const FolderLoadReport first = load();
    EXPECT_EQ(first.source, "parse");
    EXPECT_EQ(first.sessions.size(), 2u);
    EXPECT_EQ(first.handCount(), 4);
    EXPECT_DOUBLE_EQ(first.heroProfit(), -19.8);
    EXPECT_EQ(outcome(first, "cache"), "nothing stored for this folder stamp");

    // The second load finds the row the first one stored, and also fills the startup index from
    // it.
    const FolderLoadReport second = load();
    EXPECT_EQ(second.source, "cache");
    EXPECT_EQ(second.handCount(), 4);
    EXPECT_EQ(outcome(second, "index_backfill"), "stored");

    // With the index now present, counts come from it, while the sessions still come from the
    // cache after the folder stamp is checked.
    const FolderLoadReport fast = load(/*preferIndex=*/true);
    EXPECT_EQ(fast.source, "index");
    ASSERT_TRUE(fast.index);
    EXPECT_EQ(fast.index->hands, 4);
    EXPECT_EQ(fast.sessionsSource, "cache");
    EXPECT_EQ(fast.sessions.size(), 2u);
    EXPECT_EQ(outcome(fast, "validate"), "unchanged");
}

TEST_F(FolderLoadTest, aTrustedStampThatChangedLoadsAgain) {
    load();
    // A third file appears after the index was written.
    testing::writeFile(folder / "HH20240117 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt",
                       testing::readFixture("two_hands.txt"));
    // The report's stamp must equal this time, which the last check confirms.
    testing::setModified(folder / "HH20240117 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt", 4'000'000'000'000);
    // The index is still read, with its old count of two sessions, but the changed stamp makes the
    // sessions be parsed again, giving three.
    const FolderLoadReport report = load(/*preferIndex=*/true);
    EXPECT_EQ(report.source, "index");
    EXPECT_EQ(report.index->sessions, 2);
    EXPECT_EQ(report.sessionsSource, "parse");
    EXPECT_EQ(report.sessions.size(), 3u);
    EXPECT_EQ(report.stamp, 4'000'000'000'000);
}

TEST_F(FolderLoadTest, aDamagedRowIsParsedAgainAndReplaced) {
    load();
    // Cutting the compressed payload to 40 bytes leaves a row that exists but cannot be inflated.
    db::Connection(options.databasePath, {})
        .prepare("UPDATE hand_history_cache SET payload_gzip_blob = substr(payload_gzip_blob, 1, 40)")
        .run();
    const FolderLoadReport report = load();
    EXPECT_EQ(report.source, "parse");
    EXPECT_EQ(report.sessions.size(), 2u);
    EXPECT_TRUE(outcome(report, "cache").starts_with("failed: Invalid gzip data")) << outcome(report, "cache");
    EXPECT_EQ(load().source, "cache");  // the row was replaced
}

TEST_F(FolderLoadTest, anUnusableDatabaseFallsBackToParsing) {
    // The parent of the database path is made a plain file, so the database can never be opened.
    options.databasePath = dir / "not-a-folder" / "feltmark.db";
    testing::writeFile(dir / "not-a-folder", "x");
    const FolderLoadReport report = load(/*preferIndex=*/true);
    EXPECT_EQ(report.source, "parse");
    EXPECT_EQ(report.sessions.size(), 2u);
    EXPECT_TRUE(outcome(report, "index").starts_with("failed: Cannot open database")) << outcome(report, "index");
    // Storing the parsed result fails as well, yet the report still carries the two parsed
    // sessions.
    EXPECT_TRUE(outcome(report, "store").starts_with("failed: ")) << outcome(report, "store");
}

TEST_F(FolderLoadTest, aLockedDatabaseFallsBackToParsing) {
    load();
    // A child process holds the database lock until killed; the load waits only the 50 ms busy
    // timeout.
    testing::ChildProcess holder({FELTMARK_DB_CHILD, "lock", options.databasePath.string()});
    ASSERT_EQ(holder.readLine(), "locked");
    const FolderLoadReport report = load();
    EXPECT_EQ(report.source, "parse");
    EXPECT_NE(outcome(report, "cache").find("database is locked"), std::string::npos) << outcome(report, "cache");
    holder.kill();
    // Once the lock is gone, the row stored by the first load is readable again.
    EXPECT_EQ(load().source, "cache");
}

TEST_F(FolderLoadTest, aGeneratedHistoryReadsBackUnchangedFromTheCache) {
    hhgen::CorpusOptions corpus;
    corpus.hands = 1200;
    corpus.files = 6;
    corpus.out = dir / "generated";
    hhgen::writeCorpus(corpus);
    // One service serves both loads here, unlike the fixture's load helper.
    HandHistoryCacheService cache(options);
    const FolderLoadReport parsed = loadFolder(files, cache, corpus.out.string(), false);
    const FolderLoadReport cached = loadFolder(files, cache, corpus.out.string(), false);
    ASSERT_EQ(parsed.source, "parse");
    ASSERT_EQ(cached.source, "cache");
    ASSERT_EQ(cached.sessions.size(), parsed.sessions.size());
    EXPECT_EQ(cached.handCount(), 1200);
    // Compares session by session, so the cache must keep the parsed order.
    for (std::size_t i = 0; i < parsed.sessions.size(); ++i) {
        JsonWriter fresh, stored;
        parsed.sessions[i].writeJson(fresh);
        cached.sessions[i].writeJson(stored);  // decodes every part of every stored hand
        ASSERT_EQ(stored.str(), fresh.str()) << parsed.sessions[i].filename;
    }
}

TEST_F(FolderLoadTest, aMissingFolderIsAnError) {
    HandHistoryCacheService cache(options);
    // A missing folder throws rather than producing a report with failed steps.
    EXPECT_THROW(loadFolder(files, cache, (dir / "gone").string(), false), FileSystemError);
}

}  // namespace
}  // namespace feltmark
