/*
 * Shared helpers for the core tests. TempDir owns a folder for a test's lifetime, and small
 * functions write, read and time-stamp files or load fixtures. makeHand and makeSession build a
 * hand with a known hero profit and a session around such hands, so model tests need no parser.
 */
#pragma once

#include "core/models/hand.h"
#include "core/models/session.h"
#include "core/time/local_date_time.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace feltmark::testing {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        // The folder name carries a number from std::random_device, giving each TempDir its own
        // name.
        path_ = std::filesystem::temp_directory_path() / ("feltmark-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so exactly one object removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Builds a path inside the folder, as in dir / "preferences.json".
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    // Missing parent folders are created first, so a nested path can be written in one call.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string readFixture(const std::string& name) {
    // FELTMARK_TEST_DATA is a macro naming the fixture folder; it must be defined when the tests
    // are compiled.
    return readFile(std::string(FELTMARK_TEST_DATA) + "/" + name);
}

// Sets a file's modification time to the given milliseconds since the epoch.
inline void setModified(const std::filesystem::path& path, std::int64_t epochMillis) {
    using namespace std::chrono;
    // The milliseconds become a system-clock time, which file_clock::from_sys converts to the file
    // clock that last_write_time expects.
    std::filesystem::last_write_time(path, file_clock::from_sys(sys_time<milliseconds>(milliseconds(epochMillis))));
}

// A hand in which the hero (seat 1) ends with the given profit; no hero when asked.
inline HandPtr makeHand(const std::string& id, LocalDateTime when, double profit, const std::string& table = "Alcor IV",
                        std::vector<ShowdownInfo> showdown = {}, bool withHero = true) {
    HandMetadata meta;
    meta.handId = id;
    meta.tableName = table;
    meta.smallBlind = 0.05;
    meta.bigBlind = 0.10;
    meta.timestamp = when;
    meta.maxSeats = 6;
    meta.currency = "USD";
    SeatMap players;
    players.set(1, Player("Hero", 1, 10, 10));
    players.set(2, Player("Villain", 2, 10, 10));
    // The hero posts the loss, or 0.10 when winning. For profit -2 the hero posts 2.00 and Villain
    // wins the 4.00 pot. For profit 1.5 the hero posts 0.10 and is credited 1.60, netting 1.50.
    const double posted = profit < 0 ? -profit : 0.10;
    PokerAction post;
    post.playerName = "Hero";
    post.type = ActionType::posts;
    post.amount = posted;
    std::vector<PokerAction> actions{post};
    HandResult result;
    result.totalPot = posted * 2;
    if (profit >= 0) result.winners.push_back(WinnerInfo{"Hero", profit + posted, std::nullopt});
    else result.winners.push_back(WinnerInfo{"Villain", posted * 2, std::nullopt});
    result.showdownPlayers = std::move(showdown);
    // withHero false leaves the hand with no hero seat; otherwise the hero is seat 1.
    return std::make_shared<const ParsedHand>(meta, withHero ? std::optional<int>(1) : std::nullopt, std::move(players),
                                              std::move(actions), BoardCards{}, std::move(result));
}

inline Session makeSession(const std::string& id, LocalDateTime date, std::vector<HandPtr> hands,
                           const std::string& table = "Alcor IV") {
    Session session;
    session.id = id;
    session.filename = "HH" + id + ".txt";
    session.filePath = "/hh/" + session.filename;
    session.date = date;
    session.tableName = table;
    session.stakes = "$0.05/$0.10";
    // The summary is computed before hands is moved into the session, since the vector is empty
    // after the move.
    session.summary = SessionSummary::fromHands(hands);
    session.hands = std::move(hands);
    return session;
}

}  // namespace feltmark::testing
