/*
 * Checks the plain-text rendering of a parsed hand and what is built on it: the hash of that text
 * and the per-action JSON list. Three histories are parsed with a hero name and their rendering is
 * compared whole with the expected text. They cover a hand played through every street, a preflop
 * all-in with a showdown, and a history cut off before any result. Further tests build hands
 * directly to reach NaN amounts, an action on a street with no board cards, and a hand with no
 * actions.
 */
#include "core/ai/hand_analysis_utils.h"
#include "core/crypto/digest.h"
#include "core/parser/pokerstars_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace feltmark {
namespace {

// Appends a newline after every line, the last included, matching how both the histories and the
// expected texts end.
std::string lines(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& line : list) text += line + "\n";
    return text;
}

// Expects exactly one hand; at() then throws rather than reading past an empty result.
HandPtr parseOne(const std::string& history, const std::string& hero = "Hero") {
    const std::vector<HandPtr> hands = PokerStarsParser(hero).parseFile(history);
    EXPECT_EQ(hands.size(), 1u);
    return hands.at(0);
}

// Three-handed, every street played, the hero wins after a river bet is not called.
const std::string kStreetsHand = lines({
    "PokerStars Hand #300000000001:  Hold'em No Limit ($0.25/$0.50 USD) - 2024/02/10 20:00:00 CET "
    "[2024/02/10 14:00:00 ET]",
    "Table 'Vega' 6-max Seat #1 is the button",
    "Seat 1: Alice ($100 in chips)",
    "Seat 2: Hero ($100 in chips)",
    "Seat 3: Bob ($100 in chips)",
    "Hero: posts small blind $0.25",
    "Bob: posts big blind $0.50",
    "*** HOLE CARDS ***",
    "Dealt to Hero [Ah Kd]",
    "Alice: calls $0.50",
    "Hero: calls $0.25",
    "Bob: raises $1 to $1.50",
    "Alice: calls $1",
    "Hero: calls $1",
    "*** FLOP *** [2c 7d Qs]",
    "Hero: bets $5",
    "Bob: raises $10 to $15",
    "Alice: folds",
    "Hero: raises $30 to $45",
    "Bob: calls $30",
    "*** TURN *** [2c 7d Qs] [5h]",
    "Hero: checks",
    "Bob: checks",
    "*** RIVER *** [2c 7d Qs 5h] [9s]",
    "Hero: bets $20",
    "Bob: folds",
    "Uncalled bet ($20) returned to Hero",
    "Hero collected $93.50 from pot",
    "*** SUMMARY ***",
    "Total pot $94.50 | Rake $1",
    "Board [2c 7d Qs 5h 9s]",
    "Seat 1: Alice (button) folded on the Flop",
    "Seat 2: Hero (small blind) collected ($93.50)",
    "Seat 3: Bob (big blind) folded on the River",
});

// Heads-up all-in before the flop: no action on the board streets, then a showdown.
const std::string kAllInHand = lines({
    "PokerStars Hand #300000000002:  Hold'em No Limit ($0.05/$0.10 USD) - 2024/02/10 20:05:00 CET "
    "[2024/02/10 14:05:00 ET]",
    "Table 'Vega' 6-max Seat #1 is the button",
    "Seat 1: Alice ($10 in chips)",
    "Seat 2: Hero ($10 in chips)",
    "Alice: posts small blind $0.05",
    "Hero: posts big blind $0.10",
    "*** HOLE CARDS ***",
    "Dealt to Hero [Ah Kd]",
    "Alice: raises $9.90 to $10 and is all-in",
    "Hero: calls $9.90 and is all-in",
    "*** FLOP *** [2c 7d Qs]",
    "*** TURN *** [2c 7d Qs] [5h]",
    "*** RIVER *** [2c 7d Qs 5h] [9s]",
    "*** SHOW DOWN ***",
    "Alice: shows [Qd Qc] (three of a kind, Queens)",
    "Hero: shows [Ah Kd] (high card Ace)",
    "Alice collected $19.80 from pot",
    "*** SUMMARY ***",
    "Total pot $20 | Rake $0.20",
    "Board [2c 7d Qs 5h 9s]",
    "Seat 1: Alice (button) (small blind) showed [Qd Qc] and won ($19.80) with three of a kind, Queens",
    "Seat 2: Hero (big blind) showed [Ah Kd] and lost with high card Ace",
});

// A history cut off before anyone collected: no dealt cards, no winners, and a player
// sitting out, who has no position.
const std::string kCutOffHand = lines({
    "PokerStars Hand #300000000003:  Hold'em No Limit ($1.25/$2.50 USD) - 2024/02/10 23:30:00 CET "
    "[2024/02/10 17:30:00 ET]",
    "Table 'Vega II' 6-max Seat #2 is the button",
    "Seat 1: Hero ($250 in chips)",
    "Seat 2: Alice ($100 in chips)",
    "Seat 4: Sleepy ($80.25 in chips) is sitting out",
    "Seat 5: Bob ($120.50 in chips)",
    "Bob: posts small blind $1.25",
    "Hero: posts big blind $2.50",
    "*** HOLE CARDS ***",
    "Alice: raises $5 to $7.50",
    "Bob: folds",
    "Hero: folds",
});

// One parameter set: a display name for the generated test, a pointer to one of the history
// constants above, and the full expected text.
struct TextCase {
    const char* name;
    const std::string* history;
    std::string expected;
};

class HandTextTest : public ::testing::TestWithParam<TextCase> {};

// Compares the whole rendered text, so any change in spacing, order or number format fails here.
TEST_P(HandTextTest, rendersTheWholeHand) {
    const TextCase& c = GetParam();
    const HandPtr hand = parseOne(*c.history);
    EXPECT_EQ(formatHandForAnalysis(*hand), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hands, HandTextTest,
    ::testing::Values(
        TextCase{"streets", &kStreetsHand,
                 lines({
                     "PokerStars Hand #300000000001",
                     "$0.25/$0.50 No Limit Hold'em",
                     "Table: Vega",
                     "Button: Seat 1",
                     "",
                     "--- Players ---",
                     "Seat 1: Alice (BTN) - $100.00",
                     "Seat 2: Hero (SB) - $100.00 [HERO]",
                     "Seat 3: Bob (BB) - $100.00",
                     "",
                     "Hero cards: Ah Kd",
                     "",
                     "--- Preflop ---",
                     "Hero: posts $0.25",
                     "Bob: posts $0.50",
                     "Alice: calls $0.50",
                     "Hero: calls $0.25",
                     "Bob: raises $1.00 to $1.50",
                     "Alice: calls $1.00",
                     "Hero: calls $1.00",
                     "",
                     "--- Flop: 2c 7d Qs ---",
                     "Hero: bets $5.00",
                     "Bob: raises $10.00 to $15.00",
                     "Alice: folds",
                     "Hero: raises $30.00 to $45.00",
                     "Bob: calls $30.00",
                     "",
                     "--- Turn: 5h ---",
                     "Hero: checks",
                     "Bob: checks",
                     "",
                     "--- River: 9s ---",
                     "Hero: bets $20.00",
                     "Bob: folds",
                     "Hero: returned $20.00",
                     "Hero: collected $93.50",
                     "",
                     "--- Result ---",
                     "Total pot: $94.50",
                     "Hero profit/loss: $+47.00",
                     "Winners: Hero",
                 })},
        TextCase{"allIn", &kAllInHand,
                 lines({
                     "PokerStars Hand #300000000002",
                     "$0.05/$0.10 No Limit Hold'em",
                     "Table: Vega",
                     "Button: Seat 1",
                     "",
                     "--- Players ---",
                     "Seat 1: Alice (BTN) - $10.00",
                     // Heads-up the position rule names the seat after the button's SB.
                     "Seat 2: Hero (SB) - $10.00 [HERO]",
                     "",
                     "Hero cards: Ah Kd",
                     "",
                     "--- Preflop ---",
                     "Alice: posts $0.05",
                     "Hero: posts $0.10",
                     "Alice: raises $9.90 to $10.00 (all-in)",
                     "Hero: calls $9.90 (all-in)",
                     "",
                     "--- Showdown ---",
                     "Alice: shows",
                     "Hero: shows",
                     "Alice: collected $19.80",
                     "",
                     "--- Result ---",
                     "Total pot: $20.00",
                     "Hero profit/loss: $-10.00",
                     "Winners: Alice",
                 })},
        TextCase{"noCardsNoWinners", &kCutOffHand,
                 lines({
                     "PokerStars Hand #300000000003",
                     "$1.25/$2.50 No Limit Hold'em",
                     "Table: Vega II",
                     "Button: Seat 2",
                     "",
                     "--- Players ---",
                     "Seat 1: Hero (BB) - $250.00 [HERO]",
                     "Seat 2: Alice (BTN) - $100.00",
                     "Seat 4: Sleepy - $80.25",
                     "Seat 5: Bob (SB) - $120.50",
                     "",
                     "--- Preflop ---",
                     "Bob: posts $1.25",
                     "Hero: posts $2.50",
                     "Alice: raises $5.00 to $7.50",
                     "Bob: folds",
                     "Hero: folds",
                     "",
                     "--- Result ---",
                     "Total pot: $0.00",
                     "Hero profit/loss: $-2.50",
                 })}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// Without a hero nobody is marked and the profit is zero, written with its plus sign.
TEST(HandText, aHandWithoutHeroMarksNobody) {
    // Renders the cut-off hand with the hero present, then strips the two hero-specific parts: the
    // 7-character " [HERO]" tag and the 6-character "$-2.50" loss.
    std::string withHero = formatHandForAnalysis(*parseOne(kCutOffHand, "Hero"));
    withHero.replace(withHero.find(" [HERO]"), 7, "");
    withHero.replace(withHero.find("$-2.50"), 6, "$+0.00");
    // Everything else, positions included, must render the same when the hero name matches no
    // seat.
    EXPECT_EQ(formatHandForAnalysis(*parseOne(kCutOffHand, "Somebody Else")), withHero);
}

TEST(HandText, amountsThatAreNotANumberReadNaN) {
    // Builds the hand directly instead of parsing it, so amounts can hold values that no history
    // line would produce.
    HandMetadata meta;
    meta.handId = "1";
    meta.smallBlind = std::numeric_limits<double>::quiet_NaN();
    meta.bigBlind = 0.125;  // an exact half rounds up
    HandResult result;
    result.totalPot = std::numeric_limits<double>::quiet_NaN();
    // No hero, no seats, no actions and an empty board; only the metadata and result fields set
    // above matter for the lines checked below.
    const ParsedHand hand(meta, std::nullopt, SeatMap(), {}, BoardCards{}, result);
    const std::string text = formatHandForAnalysis(hand);
    // Only these two lines are checked; NaN is printed as the word after the dollar sign.
    EXPECT_NE(text.find("$NaN/$0.13 No Limit Hold'em\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Total pot: $NaN\n"), std::string::npos) << text;
}

TEST(HandText, anActionOnAStreetWithoutBoardCardsStillGetsItsHeader) {
    HandMetadata meta;
    meta.handId = "2";
    PokerAction check;
    check.playerName = "Hero";
    check.type = ActionType::checks;
    check.street = Street::flop;
    // The action sits on the flop while BoardCards holds no cards.
    const ParsedHand hand(meta, std::nullopt, SeatMap(), {check}, BoardCards{}, HandResult{});
    // The preflop header is written even with no preflop actions, and the flop header keeps its
    // separator with nothing after it, leaving two spaces before the closing dashes.
    EXPECT_NE(formatHandForAnalysis(hand).find("--- Preflop ---\n\n--- Flop:  ---\nHero: checks\n\n"),
              std::string::npos);
}

TEST(HandHash, isTheSha256OfTheHandText) {
    // The hash is taken over the full analysis text, so it follows any change in that text; the
    // two hands here must hash differently.
    const HandPtr hand = parseOne(kStreetsHand);
    const std::string hash = handHash(*hand);
    EXPECT_EQ(hash, sha256Hex(formatHandForAnalysis(*hand)));
    // 64 lowercase hex digits, the usual SHA-256 hex form.
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(hash, handHash(*parseOne(kAllInHand)));
}

TEST(HandActions, listsEveryActionWithItsIndexOnItsStreet) {
    // The 18 entries are 7 preflop actions, 5 on the flop, 2 on the turn and 4 on the river, where
    // the returned bet and the collection count as actions.
    const nlohmann::json actions = buildHandActions(*parseOne(kStreetsHand));
    ASSERT_EQ(actions.size(), 18u);
    // A post carries an amount, and to_amount is present with a null value.
    EXPECT_EQ(actions[0], nlohmann::json({{"street", "preflop"},
                                          {"action_index", 0},
                                          {"player", "Hero"},
                                          {"action_type", "posts"},
                                          {"amount", 0.25},
                                          {"to_amount", nullptr}}));
    // The preflop index counts the two blind posts, so the big blind's raise is index 4.
    EXPECT_EQ(actions[4], nlohmann::json({{"street", "preflop"},
                                          {"action_index", 4},
                                          {"player", "Bob"},
                                          {"action_type", "raises"},
                                          {"amount", 1.0},
                                          {"to_amount", 1.5}}));
    // action_index restarts on each street: entry 8 overall is the second flop action.
    EXPECT_EQ(actions[8], nlohmann::json({{"street", "flop"},
                                          {"action_index", 1},
                                          {"player", "Bob"},
                                          {"action_type", "raises"},
                                          {"amount", 10.0},
                                          {"to_amount", 15.0}}));
    EXPECT_EQ(actions[9]["amount"], nullptr) << "a fold has no amount";

    // Pairs each entry's street and index to check the numbering of all 18 entries at once.
    std::vector<std::pair<std::string, int>> streetAndIndex;
    for (const auto& action : actions) streetAndIndex.emplace_back(action["street"], action["action_index"]);
    const std::vector<std::pair<std::string, int>> expected = {
        {"preflop", 0}, {"preflop", 1}, {"preflop", 2}, {"preflop", 3}, {"preflop", 4}, {"preflop", 5},
        {"preflop", 6}, {"flop", 0},    {"flop", 1},    {"flop", 2},    {"flop", 3},    {"flop", 4},
        {"turn", 0},    {"turn", 1},    {"river", 0},   {"river", 1},   {"river", 2},   {"river", 3}};
    EXPECT_EQ(streetAndIndex, expected);
}

TEST(HandActions, aHandWithoutActionsGivesAnEmptyList) {
    // A hand with no actions gives an empty JSON array.
    const ParsedHand hand(HandMetadata{}, std::nullopt, SeatMap(), {}, BoardCards{}, HandResult{});
    EXPECT_EQ(buildHandActions(hand), nlohmann::json::array());
}

}  // namespace
}  // namespace feltmark
