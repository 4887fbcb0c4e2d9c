/*
 * Tests FileService. parseFilename turns a hand-history file name into session id, table, stakes
 * and date, and falls back to a hash of the whole name for other names. loadHandHistoryDirectory
 * reads a folder on a worker pool into sessions and logs files it cannot parse. FolderRead
 * collects log lines under a mutex, since the pool's threads may log.
 */
#include "core/services/file_service.h"
#include "core/util/log.h"
#include "core/util/worker_pool.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

#include <mutex>

namespace feltmark {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(FileService, parseFilenameReadsDateTableAndStakes) {
    struct Case {
        std::string name;
        std::string id;
        std::string table;
        std::string stakes;
        LocalDateTime date;
    };
    // The id joins the file's date with a hash of the table name. Stakes drop the currency word
    // and extra spacing and gain a dollar sign where it is missing, so 0.5-1 becomes $0.5/$1.
    const Case cases[] = {
        {"HH20240115 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt", "20240115_988162775", "Alcor IV",
         "$0.05/$0.10", LocalDateTime::fromParts(2024, 1, 15)},
        {"HH20231231   Alcor IV   -  0.5-1 - USD.txt", "20231231_988162775", "Alcor IV", "$0.5/$1",
         LocalDateTime::fromParts(2023, 12, 31)},
        {"HH20240201 Zeta II - $1-$2 - USD No Limit Hold'em.txt", "20240201_" + std::to_string(stableTextHash("Zeta II")), "Zeta II",
         "$1/$2", LocalDateTime::fromParts(2024, 2, 1)},
    };
    for (const Case& c : cases) {
        const FileMetadata meta = FileService::parseFilename(c.name);
        EXPECT_EQ(meta.sessionId, c.id) << c.name;
        EXPECT_EQ(meta.tableName, c.table) << c.name;
        EXPECT_EQ(meta.stakes, c.stakes) << c.name;
        EXPECT_EQ(meta.date, c.date) << c.name;
    }
}

TEST(FileService, anotherNameGetsItsHashTodayAndUnknownStakes) {
    // Taken before the call, so an unmatched name must be dated no earlier than this.
    const LocalDateTime before = LocalDateTime::now();
    const FileMetadata meta = FileService::parseFilename("notes.txt");
    EXPECT_EQ(meta.sessionId, std::to_string(stableTextHash("notes.txt")));
    EXPECT_EQ(meta.tableName, "notes.txt");
    EXPECT_EQ(meta.stakes, "Unknown");
    EXPECT_GE(meta.date, before);
    // The same text hashes the same everywhere (32-bit FNV-1a).
    EXPECT_EQ(stableTextHash(""), 2166136261u);
    EXPECT_EQ(stableTextHash("Alcor IV"), 988162775u);
}

class FolderRead : public ::testing::Test {
protected:
    void SetUp() override {
        setLogSink([this](std::string_view line) {
            // The lock guards log_, which the sink may fill from worker threads while the test
            // reads it.
            std::lock_guard lock(mutex_);
            log_.emplace_back(line);
        });
    }
    void TearDown() override { setLogSink({}); }

    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    std::mutex mutex_;
    std::vector<std::string> log_;
};

TEST_F(FolderRead, readsEveryHandHistoryFileNewestFirst) {
    TempDir dir;
    const std::string hands = testing::readFixture("two_hands.txt");
    writeFile(dir / "HH20240115 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt", hands);
    writeFile(dir / "HH20240115 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em (1).txt", hands);
    writeFile(dir / "HH20240116 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt", hands);
    writeFile(dir / "HAND.TXT", hands);                        // upper-case extension
    writeFile(dir / "sub" / "HH20240120 Deep - $1-$2.txt", hands);  // sub-folders are not searched
    writeFile(dir / "HH20240117 Empty - $1-$2.txt", "no hands here\n");
    writeFile(dir / "HH20240118 Broken - $1-$2.txt", "PokerStars Hand #1: \xff\xfe\n");

    const FileService service("Hero", std::make_shared<WorkerPool>(2));
    // Of the seven files written, only the three Alcor IV files with hands give sessions;
    // HAND.TXT, the sub-folder file, the empty file and the broken file give none.
    const std::vector<Session> sessions = service.loadHandHistoryDirectory(dir.path()).get();
    ASSERT_EQ(sessions.size(), 3u);
    // Newest first, so 16 January comes before 15 January.
    EXPECT_EQ(sessions[0].date, LocalDateTime::fromParts(2024, 1, 16));
    // Two files of the same table and day share the id; both are kept, in file order.
    EXPECT_EQ(sessions[1].id, sessions[2].id);
    EXPECT_EQ(sessions[1].filename, "HH20240115 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em (1).txt");
    EXPECT_EQ(sessions[1].filePath, (dir / sessions[1].filename).string());
    EXPECT_EQ(sessions[0].stakes, "$0.05/$0.10");
    EXPECT_EQ(sessions[0].summary.totalHands, 2);
    // The fixture's two hands lose the hero 9.90 in total.
    EXPECT_DOUBLE_EQ(sessions[0].summary.netProfit, -9.9);
    EXPECT_EQ(sessions[0].summary.showdowns, 1);
    EXPECT_EQ(sessions[0].summary.showdownsWon, 0);

    const std::vector<std::string> lines = log();
    // Only the broken file is logged; the files that gave no session for other reasons leave no
    // line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Error parsing " + (dir / "HH20240118 Broken - $1-$2.txt").string() +
                            ": File is not valid UTF-8");
}

TEST_F(FolderRead, aMissingFolderFailsAndAnEmptyOneGivesNothing) {
    TempDir dir;
    const FileService service("Hero");
    const std::string missing = (dir / "gone").string();
    try {
        service.loadHandHistoryDirectory(missing).get();
        FAIL() << "no error";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.message(), "Directory not found");
        EXPECT_EQ(error.path(), missing);
        EXPECT_EQ(std::string(error.what()), "Directory not found: " + missing);
    }
    // An existing but empty folder is not an error.
    EXPECT_TRUE(service.loadHandHistoryDirectory(dir.path()).get().empty());
}

}  // namespace
}  // namespace feltmark
