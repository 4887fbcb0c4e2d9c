/*
 * Exercises the hand-history parser. parseFile turns a text into hands, reading header, table,
 * seat, action, street and summary lines into metadata, players, actions, board and result, and
 * derives positions and hero profit from them. Most tests edit the lines of simpleHand, join them
 * with a chosen line ending and check the parsed hand, while actionLines calls parseAction on
 * single lines. LogCapture records the log during a test, so tests can demand one log line per
 * rejected hand, or none when a header is simply unsupported.
 */
#include "core/parser/pokerstars_parser.h"
#include "core/util/files.h"
#include "core/util/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace feltmark {
namespace {

// Two spaces after the colon, a USD suffix and two timestamps; readsASimpleHand shows the first,
// unbracketed time is the one kept.
const std::string kHeader =
    "PokerStars Hand #254343434343:  Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/15 21:04:33 CET "
    "[2024/01/15 15:04:33 ET]";
const std::string kTable = "Table 'Alcor IV' 6-max Seat #3 is the button";

// The line ending follows every line, the last included, so joined hands can be concatenated
// directly.
std::string join(const std::vector<std::string>& lines, const char* eol = "\n") {
    std::string text;
    for (const std::string& line : lines) text += line + eol;
    return text;
}

// A short hand: three seated players, the hero in the big blind wins uncontested.
std::vector<std::string> simpleHand(const std::string& header = kHeader) {
    // Tests edit this list by index, so reordering it shifts their edits. Index 1 is the table
    // line, 3 Hero's seat line, 9 the first fold, 10 Villain One's fold and 13 the summary marker.
    return {header,
            kTable,
            "Seat 1: Villain One ($10.00 in chips)",
            "Seat 2: Hero ($10 in chips)",
            "Seat 3: Mr.Button ($12.34 in chips)",
            "Villain One: posts small blind $0.05",
            "Hero: posts big blind $0.10",
            "*** HOLE CARDS ***",
            "Dealt to Hero [Ah Kd]",
            "Mr.Button: folds",
            "Villain One: folds",
            "Uncalled bet ($0.05) returned to Hero",
            "Hero collected $0.10 from pot",
            "*** SUMMARY ***",
            "Total pot $0.10 | Rake $0",
            "Seat 2: Hero (big blind) collected ($0.10)"};
}

// Installs a log sink for its own lifetime. The destructor removes it because the sink captures
// this, and the object must exist before the parse whose log it should record.
class LogCapture {
public:
    LogCapture() {
        setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setLogSink({}); }
    std::vector<std::string> lines;
};

// Builds a fresh parser from the hero name alone for each call, so the name is the only setting
// these tests vary.
std::vector<HandPtr> parse(const std::string& text, const std::string& hero = "Hero") {
    return PokerStarsParser(hero).parseFile(text);
}

TEST(Parser, readsASimpleHand) {
    const auto hands = parse(join(simpleHand()));
    ASSERT_EQ(hands.size(), 1u);
    const ParsedHand& hand = *hands[0];
    EXPECT_EQ(hand.metadata().handId, "254343434343");
    EXPECT_EQ(hand.metadata().tableName, "Alcor IV");
    EXPECT_EQ(hand.metadata().maxSeats, 6);
    EXPECT_EQ(hand.metadata().buttonSeat, 3);
    EXPECT_EQ(hand.metadata().currency, "USD");
    EXPECT_EQ(hand.metadata().timestamp.toIso(), "2024-01-15T21:04:33.000");
    EXPECT_EQ(hand.heroSeat(), 2);
    // With the button on seat 3, the seats that follow it are the small blind (seat 1) and the big
    // blind (seat 2).
    EXPECT_EQ(hand.players().find(1)->position, Position::sb);
    EXPECT_EQ(hand.players().find(2)->position, Position::bb);
    EXPECT_EQ(hand.players().find(3)->position, Position::btn);
    EXPECT_TRUE(hand.players().find(2)->isHero);
    EXPECT_EQ(hand.heroCards().value()[1].notation(), "Kd");
    // Six actions: two blinds, two folds, the returned bet and the collection. The hole-card
    // marker and the Dealt to line add none, so the returned bet sits at index 4.
    EXPECT_EQ(hand.actions().size(), 6u);
    EXPECT_EQ(hand.actions()[4].type, ActionType::returned);
    EXPECT_EQ(hand.actions()[4].playerName, "Hero");
    EXPECT_EQ(hand.result().winners.size(), 1u);
    // Hero put in 0.10, got 0.05 back and collected 0.10, so 0.10 + 0.05 - 0.10 = 0.05.
    EXPECT_EQ(hand.heroProfit(), 0.05);
}

// A byte order mark, CRLF line endings or text before the first header must all produce JSON
// identical to the plain text.
TEST(Parser, byteOrderMarkLineEndsAndLeadingTextDoNotMatter) {
    const std::string plain = join(simpleHand());
    const std::string reference = parse(plain)[0]->toJson();
    for (const std::string& variant : {"\xEF\xBB\xBF" + plain, join(simpleHand(), "\r\n"),
                                       "Some preamble\nPokerStars Home Game\n\n" + plain}) {
        const auto hands = parse(variant);
        ASSERT_EQ(hands.size(), 1u);
        EXPECT_EQ(hands[0]->toJson(), reference);
    }
}

TEST(Parser, headerVariants) {
    struct Case {
        std::string header;
        bool accepted;
        std::string currency;
    };
    // Missing dollar signs or a missing currency code still give USD. The EUR, tournament,
    // fixed-limit and Omaha headers yield no hand, and the empty log at the end shows they are
    // skipped silently, not reported as errors.
    const Case cases[] = {
        {"PokerStars Hand #1: Hold'em No Limit ($0.05/$0.10) - 2024/01/15 21:04:33 ET", true, "USD"},
        {"PokerStars Hand #1: Hold'em No Limit (0.05/0.10 USD) - 2024/01/15 21:04:33 ET", true, "USD"},
        {"PokerStars Hand #1: Hold'em No Limit (\xE2\x82\xAC" "0.05/\xE2\x82\xAC" "0.10 EUR) - 2024/01/15 21:04:33", false, ""},
        {"PokerStars Hand #1: Tournament #2, $1+$0.10 USD Hold'em No Limit - Level I (10/20)", false, ""},
        {"PokerStars Hand #1: Hold'em Limit ($0.05/$0.10 USD) - 2024/01/15 21:04:33 ET", false, ""},
        {"PokerStars Hand #1: Omaha Pot Limit ($0.05/$0.10 USD) - 2024/01/15 21:04:33 ET", false, ""},
    };
    LogCapture log;
    for (const Case& c : cases) {
        const auto hands = parse(join(simpleHand(c.header)));
        ASSERT_EQ(hands.size(), c.accepted ? 1u : 0u) << c.header;
        if (c.accepted) {
            EXPECT_EQ(hands[0]->metadata().currency, c.currency);
        }
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(Parser, missingTableLineUsesDefaultsAndButtonOne) {
    auto lines = simpleHand();
    // Removing index 1 drops the table line, leaving the name Unknown, 9 seats and the button on
    // seat 1. Positions then follow that button (seat 2 small blind, seat 3 big blind) even though
    // seats 1 and 2 posted the blinds.
    lines.erase(lines.begin() + 1);
    const auto hand = parse(join(lines))[0];
    EXPECT_EQ(hand->metadata().tableName, "Unknown");
    EXPECT_EQ(hand->metadata().maxSeats, 9);
    EXPECT_EQ(hand->metadata().buttonSeat, 1);
    EXPECT_EQ(hand->players().find(1)->position, Position::btn);
    EXPECT_EQ(hand->players().find(2)->position, Position::sb);
    EXPECT_EQ(hand->players().find(3)->position, Position::bb);
}

TEST(Parser, missingTimestampIsNow) {
    const LocalDateTime before = LocalDateTime::now();
    // Without a timestamp the hand is stamped from the clock. The check only demands a time no
    // earlier than the start of the day the test began, which still holds across midnight.
    const auto hand = parse(join(simpleHand("PokerStars Hand #7: Hold'em No Limit ($0.05/$0.10 USD)")))[0];
    EXPECT_GE(hand->metadata().timestamp, before.startOfDay());
}

TEST(Parser, sittingOutPlayerKeepsNoPositionAndShiftsNobody) {
    auto lines = simpleHand();
    // Inserted before Hero's seat line. The sitting-out player is listed and counted but gets no
    // position, and the other players keep the positions they would have without them.
    lines.insert(lines.begin() + 3, "Seat 5: Sleepy ($3 in chips) is sitting out");
    const auto hand = parse(join(lines))[0];
    const Player* sleepy = hand->players().find(5);
    ASSERT_NE(sleepy, nullptr);
    EXPECT_EQ(sleepy->status, PlayerStatus::sittingOut);
    EXPECT_FALSE(sleepy->position);
    EXPECT_EQ(hand->players().find(1)->position, Position::sb);
    EXPECT_EQ(hand->players().find(3)->position, Position::btn);
    EXPECT_EQ(hand->players().size(), 4u);
}

TEST(Parser, holeCardsForUnseatedNameChangeNothingAndEveryLineCounts) {
    auto lines = simpleHand();
    // Both inserts go to index 9, so Villain One's line ends up before Stranger's. Cards for a
    // name with no seat are dropped and do not land on another player.
    lines.insert(lines.begin() + 9, "Dealt to Stranger [2c 3c]");
    lines.insert(lines.begin() + 9, "Dealt to Villain One [Qs Qh]");
    const auto hand = parse(join(lines))[0];
    EXPECT_EQ(hand->players().find(1)->holeCards.value()[0].notation(), "Qs");
    EXPECT_FALSE(hand->players().find(3)->holeCards);
}

TEST(Parser, actionLines) {
    const PokerStarsParser parser("Hero");
    struct Case {
        std::string line;
        ActionType type;
        std::string player;
        std::optional<double> amount;
        std::optional<double> to;
        bool allIn;
    };
    // These cases pin the rules. A blind post never sets all-in, even with the suffix. For raises,
    // amount is the increment and to is the new total. A trailing space after folds is tolerated,
    // the dollar sign is optional, and the side-pot label may carry a suffix. For "a: b: folds"
    // the name is "a: b".
    const Case cases[] = {
        {"Hero: posts small blind $0.05", ActionType::posts, "Hero", 0.05, {}, false},
        {"Hero: posts big blind $0.10 and is all-in", ActionType::posts, "Hero", 0.10, {}, false},
        {"Hero: calls $0.10 and is all-in", ActionType::calls, "Hero", 0.10, {}, true},
        {"Hero: calls 0.10", ActionType::calls, "Hero", 0.10, {}, false},
        {"Mr. X: bets $1.20", ActionType::bets, "Mr. X", 1.20, {}, false},
        {"Mr. X: bets $1.20 and is all-in", ActionType::bets, "Mr. X", 1.20, {}, true},
        {"Hero: raises $0.30 to $0.40", ActionType::raises, "Hero", 0.30, 0.40, false},
        {"Hero: raises $9.27 to $10.42 and is all-in", ActionType::raises, "Hero", 9.27, 10.42, true},
        {"Hero: folds ", ActionType::folds, "Hero", {}, {}, false},
        {"Hero: checks", ActionType::checks, "Hero", {}, {}, false},
        {"Hero: mucks hand", ActionType::mucks, "Hero", {}, {}, false},
        {"Hero: doesn't show hand", ActionType::doesntShow, "Hero", {}, {}, false},
        {"Hero collected $0.78 from pot", ActionType::collected, "Hero", 0.78, {}, false},
        {"Hero collected $5 from side pot-2", ActionType::collected, "Hero", 5, {}, false},
        {"Uncalled bet ($0.60) returned to Mr. X", ActionType::returned, "Mr. X", 0.60, {}, false},
        {"a: b: folds", ActionType::folds, "a: b", {}, {}, false},
        {"Kl\xC3\xA4us: calls $1", ActionType::calls, "Kl\xC3\xA4us", 1, {}, false},
    };
    for (const Case& c : cases) {
        const auto action = parser.parseAction(c.line, Street::turn);
        ASSERT_TRUE(action) << c.line;
        EXPECT_EQ(action->type, c.type) << c.line;
        EXPECT_EQ(action->playerName, c.player) << c.line;
        EXPECT_EQ(action->amount, c.amount) << c.line;
        EXPECT_EQ(action->toAmount, c.to) << c.line;
        EXPECT_EQ(action->isAllIn, c.allIn) << c.line;
        // The street comes from the caller, not from the line.
        EXPECT_EQ(action->street, Street::turn) << c.line;
    }
    // A showdown line carries two cards, and the text in parentheses becomes the hand description.
    const auto shows = parser.parseAction("Hero: shows [Ah Kd] (a pair of Aces)", Street::showdown);
    ASSERT_TRUE(shows);
    EXPECT_EQ(shows->handDescription, "a pair of Aces");
    EXPECT_EQ(shows->shownCards.value()[1].notation(), "Kd");
    // None of these is an action: a seat join, chat quoting an action, a timeout, a one-card show,
    // a fold with cards, leaving, an empty name, and the cash-out line, which counts only in
    // whole-file parsing.
    for (const char* ignored : {"Hero joins the table at seat #4", "Hero said, \"nh: folds\"", "Hero has timed out",
                                "Hero: shows [Ah] (a high card)", "Hero: folds [Ah Kd]", "Hero leaves the table",
                                ": folds", "Hero cashed out the hand for $22.77 | Cash Out Fee $0.46"}) {
        EXPECT_FALSE(parser.parseAction(ignored, Street::flop)) << ignored;
    }
}

TEST(Parser, streetsBoardAndSummaryCutOff) {
    const std::vector<std::string> lines = {
        kHeader, kTable, "Seat 1: A ($10 in chips)", "Seat 2: Hero ($10 in chips)", "Seat 3: B ($10 in chips)",
        "A: posts small blind $0.05", "Hero: posts big blind $0.10", "*** HOLE CARDS ***", "B: calls $0.10",
        "A: calls $0.05", "Hero: checks", "*** FLOP *** [2c 7d Qs]", "A: checks",
        "*** TURN *** [2c 7d Qs] [5h]", "Hero: checks", "*** RIVER *** [2c 7d Qs 5h] [Ts]",
        "*** SECOND RIVER *** [2c 7d Qs 5h] [9s]", "B: bets $0.30", "A: folds", "Hero: calls $0.30 and is all-in",
        "*** SHOW DOWN ***", "Hero: shows [Ah Kd] (high card Ace)", "B: mucks hand",
        "Hero collected $0.87 from pot", "*** SUMMARY ***", "Total pot $0.90 | Rake $0.03",
        "Board [2c 7d Qs 5h Ts]", "B: folds", "Seat 2: Hero (big blind) showed [Ah Kd] and won ($0.87) with high card",
        "Seat 3: B mucked [3h 4h]"};
    // The second-river marker is neither a street change nor a board card, and summary lines such
    // as Board and B: folds add no actions. That gives 13 actions, with the board ending on Ts.
    const auto hand = parse(join(lines))[0];
    EXPECT_EQ(hand->board().toString(), "Flop: 2c 7d Qs, Turn: 5h, River: Ts");
    const auto& actions = hand->actions();
    ASSERT_EQ(actions.size(), 13u);
    EXPECT_EQ(actions[5].street, Street::flop);
    EXPECT_EQ(actions[6].street, Street::turn);
    EXPECT_EQ(actions[7].street, Street::river);  // the second-board marker is an ordinary line
    EXPECT_TRUE(actions[9].isAllIn);
    EXPECT_EQ(actions[10].street, Street::showdown);
    EXPECT_EQ(actions.back().type, ActionType::collected);
    EXPECT_EQ(hand->result().totalPot, 0.90);
    EXPECT_EQ(hand->result().rake, 0.03);
    ASSERT_EQ(hand->result().showdownPlayers.size(), 2u);
    EXPECT_TRUE(hand->result().showdownPlayers[0].won);
    EXPECT_EQ(hand->result().showdownPlayers[1].playerName, "B");
    EXPECT_EQ(hand->result().showdownPlayers[1].cards.value()[0].notation(), "3h");
    // Hero's stake is the 0.10 blind plus the 0.30 call; 0.87 collected minus 0.40 gives 0.47.
    EXPECT_EQ(hand->heroProfit(), 0.87 - 0.40);
}

TEST(Parser, summaryWinnersAndShowdownEntries) {
    auto lines = simpleHand();
    // The last seat line is replaced by two collected lines, a one-card show, a muck with oddly
    // cased card text and a second total-pot line.
    lines.resize(lines.size() - 1);
    lines.insert(lines.end(), {"Seat 2: Hero (big blind) collected ($0.10)", "Seat 1: Villain One collected ($0.04)",
                               "Seat 3: Mr.Button (button) showed [Qh] and lost with junk",
                               "Seat 3: Mr.Button (big blind) mucked [qH 2C]", "Total pot $0.20 | Rake $0.01"});
    const auto hand = parse(join(lines))[0];
    const auto& winners = hand->result().winners;
    ASSERT_EQ(winners.size(), 2u);
    EXPECT_EQ(winners[0].playerName, "Hero");
    EXPECT_EQ(winners[1].playerName, "Villain One");
    // A summary collected line names no pot, so potType stays empty.
    EXPECT_FALSE(winners[1].potType);
    const auto& showdown = hand->result().showdownPlayers;
    ASSERT_EQ(showdown.size(), 2u);
    // A one-card show records the entry without cards, and card text such as qH is reported as Qh.
    EXPECT_FALSE(showdown[0].cards);
    EXPECT_EQ(showdown[1].playerName, "Mr.Button (big blind)");
    EXPECT_EQ(showdown[1].cards.value()[0].notation(), "Qh");
    // The later total-pot line wins, giving 0.20 rather than the 0.10 from the original summary.
    EXPECT_EQ(hand->result().totalPot, 0.20);
}

TEST(Parser, headsUpButtonSummaryLinesNameTheSeatedPlayer) {
    const std::vector<std::string> lines = {
        kHeader, "Table 'Alcor IV' 6-max Seat #2 is the button", "Seat 1: Villain ($10 in chips)",
        "Seat 2: Hero ($10 in chips)", "Hero: posts small blind $0.05", "Villain: posts big blind $0.10",
        "*** HOLE CARDS ***", "Hero: raises $0.20 to $0.30", "Villain: calls $0.20", "*** FLOP *** [2c 7d Qs]",
        "Villain: checks", "Hero: checks", "*** TURN *** [2c 7d Qs] [5h]", "Villain: checks", "Hero: checks",
        "*** RIVER *** [2c 7d Qs 5h] [Ts]", "Villain: checks", "Hero: checks", "*** SHOW DOWN ***",
        "Hero: shows [Ah Ad] (a pair of Aces)", "Villain: mucks hand", "Hero collected $0.57 from pot",
        "*** SUMMARY ***", "Total pot $0.60 | Rake $0.03",
        "Seat 1: Villain (big blind) mucked [3h 4h]",
        "Seat 2: Hero (button) (small blind) showed [Ah Ad] and won ($0.57) with a pair of Aces",
        "Seat 2: Hero (button) (small blind) collected ($0.57)"};
    // Hero posted 0.05, raised to 0.30 and collected 0.57, so 0.57 - 0.30 = 0.27. The showed and
    // collected summary lines for Hero still give one winner.
    const auto hand = parse(join(lines))[0];
    ASSERT_EQ(hand->result().winners.size(), 1u);
    // The big blind annotation stays in Villain's showdown name, while Hero's line with button and
    // small blind annotations yields plain Hero.
    EXPECT_EQ(hand->result().showdownPlayers[0].playerName, "Villain (big blind)");
    EXPECT_EQ(hand->result().showdownPlayers[1].playerName, "Hero");
    EXPECT_EQ(hand->heroProfit(), 0.27);
}

TEST(Parser, heroWinningMainAndSidePotCountsBoth) {
    const std::vector<std::string> lines = {
        kHeader, kTable, "Seat 1: Short ($1 in chips)", "Seat 2: Hero ($10 in chips)", "Seat 3: Deep ($10 in chips)",
        "Short: posts small blind $0.05", "Hero: posts big blind $0.10", "*** HOLE CARDS ***",
        "Deep: raises $2 to $2.10", "Short: calls $0.95 and is all-in", "Hero: calls $2", "*** FLOP *** [2c 7d Qs]",
        "Hero: bets $1", "Deep: calls $1", "*** TURN *** [2c 7d Qs] [5h]", "*** RIVER *** [2c 7d Qs 5h] [Ts]",
        "*** SHOW DOWN ***", "Hero collected $3.10 from side pot", "Hero collected $2.85 from main pot",
        "*** SUMMARY ***", "Total pot $6.10 Main pot $2.85. Side pot $3.10. | Rake $0.15",
        "Seat 2: Hero (big blind) showed [Ah Ad] and won ($5.95) with a pair of Aces (cashed out)"};
    // Hero's stake is 0.10 + 2 + 1 = 3.10 and the two collections add to 5.95, so profit is 2.85.
    // Winners follow collection order, side pot first.
    const auto hand = parse(join(lines))[0];
    ASSERT_EQ(hand->result().winners.size(), 2u);
    EXPECT_EQ(hand->result().winners[0].potType, "side");
    EXPECT_EQ(hand->result().rake, 0.15);
    EXPECT_TRUE(hand->result().showdownPlayers[0].cashedOut);
    EXPECT_EQ(hand->heroProfit(), 5.95 - 3.10);
}

TEST(Parser, cashedOutHeroIsPaidTheCashOutInsteadOfThePot) {
    const std::vector<std::string> lines = {
        kHeader, kTable, "Seat 1: Villain ($10.42 in chips)", "Seat 2: Hero ($10.79 in chips)",
        "Seat 3: Other ($5 in chips)", "Villain: posts small blind $0.05", "Hero: posts big blind $0.10",
        "*** HOLE CARDS ***", "Dealt to Hero [Ad As]", "Other: folds", "Villain: raises $0.20 to $0.30",
        "Hero: raises $0.85 to $1.15", "Villain: raises $9.27 to $10.42 and is all-in", "Hero: calls $9.27",
        "*** FLOP *** [7c 3s Ac]", "*** TURN *** [7c 3s Ac] [Jh]",
        "Hero cashed out the hand for $15.82 | Cash Out Fee $0.32", "*** RIVER *** [7c 3s Ac Jh] [Jd]",
        "*** SHOW DOWN ***", "Hero: shows [Ad As] (a full house, Aces full of Jacks)",
        "Villain: shows [8d 8s] (two pair, Jacks and Eights)", "Hero collected $19.89 from pot", "*** SUMMARY ***",
        "Total pot $20.89 | Rake $1", "Board [7c 3s Ac Jh Jd]",
        "Seat 1: Villain (small blind) showed [8d 8s] and lost with two pair, Jacks and Eights",
        "Seat 2: Hero (big blind) showed [Ad As] and won ($19.89) with a full house, Aces full of Jacks (cashed out)"};
    // Hero invested 0.10, raised to 1.15 and called 9.27, 10.42 in all. The 15.82 cash-out
    // replaces the 19.89 collected, so profit is 15.82 - 10.42 = 5.40.
    const auto hand = parse(join(lines))[0];
    EXPECT_NEAR(hand->heroProfit(), 15.82 - 10.42, 1e-9);
    EXPECT_EQ(hand->profitText(), "+$5.40");
    ASSERT_EQ(hand->result().winners.size(), 1u);
    // The hero's single winner entry carries the cash-out pot type rather than the pot collection.
    EXPECT_EQ(hand->result().winners[0].potType, "cashout");
    EXPECT_TRUE(hand->result().showdownPlayers[1].cashedOut);
    // The hand still replays with every line the history shows.
    EXPECT_EQ(hand->actions().back().type, ActionType::collected);
}

TEST(Parser, cashedOutLoserKeepsTheCashOut) {
    const std::vector<std::string> lines = {
        kHeader, kTable, "Seat 1: Villain ($5 in chips)", "Seat 2: Hero ($5 in chips)",
        "Villain: posts small blind $0.05", "Hero: posts big blind $0.10", "*** HOLE CARDS ***",
        "Villain: raises $4.90 to $5 and is all-in", "Hero: calls $4.90", "*** FLOP *** [7c 3s Ac]",
        "Hero cashed out the hand for $7.10 | Cash Out Fee $0.07", "*** TURN *** [7c 3s Ac] [Jh]",
        "*** RIVER *** [7c 3s Ac Jh] [Jd]", "*** SHOW DOWN ***", "Villain collected $9.75 from pot",
        "*** SUMMARY ***", "Total pot $10 | Rake $0.25",
        "Seat 2: Hero (big blind) showed [Kd Ks] and lost with two pair (cashed out)"};
    // Hero staked 0.10 + 4.90 = 5.00 and cashed out for 7.10, so profit is 2.10 although the hand
    // was lost. The winners hold Villain's collection and Hero's cash-out.
    const auto hand = parse(join(lines))[0];
    EXPECT_NEAR(hand->heroProfit(), 2.10, 1e-9);
    EXPECT_EQ(hand->result().winners.size(), 2u);
}

TEST(Parser, badAmountSkipsOnlyThatHandWithOneLogLine) {
    auto broken = simpleHand();
    // The two damaged copies get their own hand ids. broken has a call amount with two points, and
    // lonePoint has a stack written as a lone point.
    broken[0] = "PokerStars Hand #2: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/15 21:05:00 ET";
    broken[10] = "Villain One: calls $1.2.3";
    auto lonePoint = simpleHand();
    lonePoint[0] = "PokerStars Hand #3: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/15 21:06:00 ET";
    lonePoint[3] = "Seat 2: Hero ($. in chips)";
    LogCapture log;
    // Of the four hands, only the two intact copies survive, and each damaged hand costs exactly
    // one log line.
    const auto hands = parse(join(simpleHand()) + "\n" + join(broken) + "\n" + join(lonePoint) + "\n" +
                             join(simpleHand()));
    EXPECT_EQ(hands.size(), 2u);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].rfind("Error parsing hand: ", 0), 0u) << log.lines[0];
}

TEST(Parser, heroNameIsExactAndCaseSensitive) {
    // Hero matching is exact: lower-case hero finds no seat, while any seated name can be the
    // hero.
    EXPECT_FALSE(parse(join(simpleHand()), "hero")[0]->heroSeat());
    EXPECT_EQ(parse(join(simpleHand()), "Villain One")[0]->heroSeat(), 1);
}

TEST(Parser, laterSeatLineReplacesTheEarlierInPlace) {
    auto lines = simpleHand();
    // Inserted after the seat lines, a second Seat 1 line replaces the first entry instead of
    // adding a player, so the count stays 3 and that entry is now Newcomer.
    lines.insert(lines.begin() + 5, "Seat 1: Newcomer ($20 in chips)");
    const auto hand = parse(join(lines))[0];
    EXPECT_EQ(hand->players().begin()->second.name(), "Newcomer");
    EXPECT_EQ(hand->players().size(), 3u);
}

}  // namespace
}  // namespace feltmark
