/*
 * Names each line shape of a PokerStars hand history and holds its compiled pattern. LinePattern
 * numbers the fields of ParserPatterns one to one, and get turns a name into its Regex. Most
 * patterns are anchored at the line start and capture the player name, amounts without their
 * dollar sign, and cards as rank-suit pairs.
 */
#pragma once

#include "core/parser/regex.h"

namespace feltmark {

// Every line pattern, by name.
enum class LinePattern {
    handHeader,
    tableInfo,
    timestamp,
    seatInfo,
    seatInfoSittingOut,
    holeCards,
    streetHoleCards,
    streetFlop,
    streetTurn,
    streetRiver,
    streetShowdown,
    streetSummary,
    postsSmallBlind,
    postsBigBlind,
    folds,
    checks,
    calls,
    callsAllIn,
    bets,
    betsAllIn,
    raises,
    raisesAllIn,
    shows,
    mucks,
    doesntShow,
    collected,
    uncalledBet,
    totalPot,
    summaryShowedWon,
    summaryShowedLost,
    summaryMucked,
    summaryCollected,
    cashedOutMarker,
    cashedOut,
    summaryCard,
};
// Counts the enumerators. This relies on summaryCard being last and on the values running from
// zero without gaps; an enumerator added after it must take over that role.
constexpr int kLinePatternCount = static_cast<int>(LinePattern::summaryCard) + 1;

// The line grammar of PokerStars hand histories. Every pattern is compiled once per
// process, at first use, and shared by all parsers and threads.
struct ParserPatterns {
    // Captures the hand id, small blind, big blind and an optional currency word. Only No Limit
    // Hold'em headers match, which is how other games are passed over.
    Regex handHeader{R"(^PokerStars Hand #(\d+):\s+Hold'em No Limit \(\$?([\d.]+)/\$?([\d.]+)\s*(\w+)?\))"};
    Regex tableInfo{R"(^Table '([^']+)' (\d+)-max Seat #(\d+) is the button)"};
    // Not anchored, so it finds the date, time and zone word anywhere on the line.
    Regex timestamp{R"((\d{4}/\d{2}/\d{2}) (\d{1,2}:\d{2}:\d{2}) (\w+))"};
    // The trailing \s*$ rejects seat lines that go on, such as a sitting-out seat, which
    // seatInfoSittingOut takes. For example, "Seat 3: Ann ($12.50 in chips)" gives 3, Ann and
    // 12.50.
    Regex seatInfo{R"(^Seat (\d+): (.+?) \(\$?([\d.]+) in chips\)\s*$)"};
    Regex seatInfoSittingOut{R"(^Seat (\d+): (.+?) \(\$?([\d.]+) in chips\) is sitting out)"};
    Regex holeCards{R"(^Dealt to (.+?) \[([2-9TJQKA][hdcs]) ([2-9TJQKA][hdcs])\])"};
    Regex streetHoleCards{R"(^\*\*\* HOLE CARDS \*\*\*)"};
    Regex streetFlop{R"(^\*\*\* FLOP \*\*\* \[([2-9TJQKA][hdcs]) ([2-9TJQKA][hdcs]) ([2-9TJQKA][hdcs])\])"};
    // The first bracket holds the earlier board and is skipped; only the new turn card is
    // captured.
    Regex streetTurn{R"(^\*\*\* TURN \*\*\* \[.+?\] \[([2-9TJQKA][hdcs])\])"};
    Regex streetRiver{R"(^\*\*\* RIVER \*\*\* \[.+?\] \[([2-9TJQKA][hdcs])\])"};
    Regex streetShowdown{R"(^\*\*\* SHOW DOWN \*\*\*)"};
    Regex streetSummary{R"(^\*\*\* SUMMARY \*\*\*)"};
    Regex postsSmallBlind{R"(^(.+?): posts small blind \$?([\d.]+))"};
    Regex postsBigBlind{R"(^(.+?): posts big blind \$?([\d.]+))"};
    Regex folds{R"(^(.+?): folds\s*$)"};
    Regex checks{R"(^(.+?): checks\s*$)"};
    // The end anchor keeps an all-in call out of this pattern, so only callsAllIn reads it.
    Regex calls{R"(^(.+?): calls \$?([\d.]+)\s*$)"};
    Regex callsAllIn{R"(^(.+?): calls \$?([\d.]+) and is all-in)"};
    Regex bets{R"(^(.+?): bets \$?([\d.]+)\s*$)"};
    Regex betsAllIn{R"(^(.+?): bets \$?([\d.]+) and is all-in)"};
    // Group 2 is the raise increment and group 3 is the total the raiser goes to.
    Regex raises{R"(^(.+?): raises \$?([\d.]+) to \$?([\d.]+)\s*$)"};
    Regex raisesAllIn{R"(^(.+?): raises \$?([\d.]+) to \$?([\d.]+) and is all-in)"};
    Regex shows{R"(^(.+?): shows \[([2-9TJQKA][hdcs]) ([2-9TJQKA][hdcs])\] \((.+?)\)\s*$)"};
    Regex mucks{R"(^(.+?): mucks hand\s*$)"};
    Regex doesntShow{R"(^(.+?): doesn't show hand\s*$)"};
    // The optional group tells a main pot from a side pot and is absent for a single pot.
    Regex collected{R"(^(.+?) collected \$?([\d.]+) from (?:(main|side) )?pot)"};
    Regex uncalledBet{R"(^Uncalled bet \(\$?([\d.]+)\) returned to (.+))"};
    // The rake part is optional; the lazy .+? skips whatever text sits between the total and the
    // rake.
    Regex totalPot{R"(^Total pot \$?([\d.]+)(?:.+?Rake \$?([\d.]+))?)"};
    // The optional parenthesis skips a label after the name, such as a position in brackets,
    // before "showed".
    Regex summaryShowedWon{R"(^Seat (\d+): (.+?) (?:\([^)]+\) )?showed \[([^\]]+)\] and won \(\$?([\d.]+)\))"};
    Regex summaryShowedLost{R"(^Seat (\d+): (.+?) (?:\([^)]+\) )?showed \[([^\]]+)\] and lost)"};
    Regex summaryMucked{R"(^Seat (\d+): (.+?) mucked \[([^\]]+)\])"};
    Regex summaryCollected{R"(^Seat (\d+): (.+?) (?:\([^)]+\) )?collected \(\$?([\d.]+)\))"};
    // Not anchored at the start; it only checks that the line ends with the cashed-out mark, with
    // or without a final period.
    Regex cashedOutMarker{R"(\(cashed out\)\.?$)"};
    // A player who takes the all-in cash-out is paid this amount instead of any pot.
    Regex cashedOut{R"(^(.+?) cashed out the hand for \$?([\d.]+))"};
    // The cards text of summary lines, any case.
    Regex summaryCard{R"(([2-9TJQKA])([hdcs]))", true};

    const Regex& get(LinePattern pattern) const;

    static const ParserPatterns& instance();
};

}  // namespace feltmark
