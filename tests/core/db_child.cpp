// A second process for the cache database tests: it holds a lock on the database, or
// keeps rewriting a folder's sessions until it is killed.
#include "core/db/sqlite.h"
#include "core/services/hand_history_cache.h"
#include "tests/core/test_support.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace feltmark;

namespace {

// One session on 15 January whose hands give the hero -1, 0 and +1 in turn.
std::vector<Session> sessionsOf(int hands) {
    std::vector<HandPtr> list;
    const LocalDateTime day = LocalDateTime::fromParts(2024, 1, 15, 12);
    for (int i = 0; i < hands; ++i) list.push_back(testing::makeHand(std::to_string(i), day, i % 3 - 1.0));
    return {testing::makeSession("s", day, std::move(list))};
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 covers both too few arguments and an unknown mode.
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const std::string database = argv[2];
    if (mode == "lock") {
        db::Connection connection(database, {});
        // The exclusive transaction is never committed, so the lock lasts until the process is
        // killed or the sleep ends.
        connection.exec("BEGIN EXCLUSIVE");
        // The parent waits for this line to know the lock is held; endl flushes it into the pipe.
        std::cout << "locked" << std::endl;
        std::this_thread::sleep_for(std::chrono::minutes(5));
        return 0;
    }
    if (mode == "save" && argc == 4) {
        HandHistoryCacheOptions options;
        options.databasePath = database;
        HandHistoryCacheService cache(options);
        const std::vector<Session> big = sessionsOf(20000);
        // Two lists differing by one hand, so every save changes the stored sessions.
        const std::vector<Session> small = sessionsOf(20001);
        for (int round = 0;; ++round) {
            // Printed before each save, so the parent can kill the process in the middle of one.
            std::cout << "saving " << round << std::endl;
            cache.saveSessions(argv[3], round % 2 ? small : big);
        }
    }
    return 2;
}
