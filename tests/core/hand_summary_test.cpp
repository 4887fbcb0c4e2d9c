/*
 * Checks the JSON summary built for one parsed hand. The test text is a two-player PokerStars hand
 * in which Hero posts the big blind and folds to Alice's raise, so Hero loses $0.10 in a $0.20
 * pot. history() varies only the hand's local time and whether the raise is all-in. parseOne()
 * runs the PokerStars parser for hero "Hero" and expects exactly one hand. Times resolve under the
 * InBerlin fixture, so a summary's UTC time and its local day can fall on different dates.
 */
#include "core/ai/hand_analysis_utils.h"
#include "core/ai/hand_summary.h"
#include "core/parser/pokerstars_parser.h"
#include "tests/core/chart_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace feltmark {
namespace {

std::string history(const std::string& when, bool allIn) {
    // The all-in form raises Alice's whole $10 stack. Either way the $0.20 above Hero's blind
    // comes back uncalled, so the pot stays $0.20.
    const std::string raise = allIn ? "Alice: raises $9.90 to $10 and is all-in\n" : "Alice: raises $0.20 to $0.30\n";
    // Only the first time in the header follows `when`, while the bracketed ET time stays fixed;
    // the tests show the summary goes by the first one.
    return "PokerStars Hand #254000000001:  Hold'em No Limit ($0.05/$0.10 USD) - " + when +
           " CET [2024/01/14 18:30:00 ET]\n"
           "Table 'Alcor IV' 6-max Seat #1 is the button\n"
           "Seat 1: Alice ($10 in chips)\n"
           "Seat 2: Hero ($10 in chips)\n"
           "Alice: posts small blind $0.05\n"
           "Hero: posts big blind $0.10\n"
           "*** HOLE CARDS ***\n"
           "Dealt to Hero [7h 2c]\n" +
           raise +
           "Hero: folds\n"
           "Uncalled bet ($0.20) returned to Alice\n"
           "Alice collected $0.20 from pot\n"
           "*** SUMMARY ***\n"
           "Total pot $0.20 | Rake $0\n";
}

HandPtr parseOne(const std::string& text) {
    const auto hands = PokerStarsParser("Hero").parseFile(text);
    EXPECT_EQ(hands.size(), 1u);
    // at(0) throws when parsing found no hand, so a broken history fails the test instead of
    // reading out of range.
    return hands.at(0);
}

using HandSummary = InBerlin;

TEST_F(HandSummary, holdsTheHandsNumbersAndBothDays) {
    const HandPtr hand = parseOne(history("2024/01/15 00:30:00", false));
    // played_at is in UTC. Local 00:30 on 15 January is one hour ahead of UTC in winter, so it
    // becomes 23:30 on the 14th, while local_day keeps the 15th.
    const nlohmann::json expected = {{"hand_id", "254000000001"},
                                     {"hand_hash", handHash(*hand)},
                                     {"site", "pokerstars"},
                                     {"played_at", "2024-01-14T23:30:00.000Z"},
                                     {"local_day", "2024-01-15"},
                                     {"table_name", "Alcor IV"},
                                     {"big_blind", 0.1},
                                     {"hero_profit_usd", -0.1},
                                     {"total_pot_usd", 0.2},
                                     {"has_all_in", false}};
    EXPECT_EQ(buildHandSummary(*hand, PokerClient::pokerstars), expected);
}

TEST_F(HandSummary, playedAtFollowsTheZoneOfTheDay) {
    struct Case {
        const char* when;
        const char* playedAt;
        const char* localDay;
    };
    // Offsets follow the date, not the CET label in the text. On 1 July, local 01:15 is two hours
    // ahead and falls back to 30 June in UTC, while 02:15 lands just past midnight. On 31 December
    // the offset is one hour, so the last second of the year stays on the same day.
    for (const Case& c : {Case{"2024/07/01 01:15:00", "2024-06-30T23:15:00.000Z", "2024-07-01"},
                          Case{"2024/07/01 02:15:00", "2024-07-01T00:15:00.000Z", "2024-07-01"},
                          Case{"2024/12/31 23:59:59", "2024-12-31T22:59:59.000Z", "2024-12-31"}}) {
        const nlohmann::json summary = buildHandSummary(*parseOne(history(c.when, false)), PokerClient::pokerstars);
        EXPECT_EQ(summary["played_at"], c.playedAt) << c.when;
        EXPECT_EQ(summary["local_day"], c.localDay) << c.when;
    }
}

TEST_F(HandSummary, marksHandsWithAnAllIn) {
    const nlohmann::json summary =
        buildHandSummary(*parseOne(history("2024/01/15 20:00:00", true)), PokerClient::pokerstars);
    // Only the all-in form of the raise sets has_all_in.
    EXPECT_EQ(summary["has_all_in"], true);
}

}  // namespace
}  // namespace feltmark
