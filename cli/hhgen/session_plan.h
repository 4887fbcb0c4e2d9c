#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "cli/hhgen/game_clock.h"
#include "cli/hhgen/hand_record.h"
#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

// One file of the corpus: a session at one table.
struct SessionPlan {
    TableSetup setup;
    std::uint64_t hands = 0;
    LocalSeconds start = 0;
    bool crlf = false;
    bool byteOrderMark = false;
};

// Spreads the hands over the files and picks each session's table, stakes, size and
// start. Keeps nothing per hand or per file beyond the last few table names, so a
// corpus of any size is planned in constant memory.
class SessionPlanner {
public:
    SessionPlanner(std::uint64_t hands, std::uint64_t files, Random& random);

    // The next session, starting some time after the previous one ended.
    SessionPlan next(LocalSeconds previousEnd);

    // The client's file name: "HH20240115 Alcor IV - $0.05-$0.10 - USD No Limit Hold'em.txt".
    static std::string fileName(const SessionPlan& plan);

private:
    std::uint64_t chooseHands();
    Stakes chooseStakes();
    std::string chooseTableName();

    Random& random_;
    std::uint64_t handsLeft_;
    std::uint64_t filesLeft_;
    LocalSeconds clock_;
    // Table names of the latest sessions are not reused, so two files never share a
    // day, a table and stakes, and so a file name.
    std::deque<std::string> recentTables_;
};

}  // namespace feltmark::hhgen
