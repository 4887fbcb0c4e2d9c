/*
 * Checks ParsedHand: hero profit and its text, the short id and string forms, board text, and the
 * JSON round trip in full and compact styles, including lenient reading of stored data. act() and
 * handWith() build a two-seat hand with fixed metadata: Villain is on the button in seat 1, and
 * Hero is in the big blind in seat 2 holding Ah Kd. Each test varies only the actions, winners,
 * hero seat and hand id.
 */
#include "core/json/json_writer.h"
#include "core/models/hand.h"
#include "core/util/errors.h"
#include "core/util/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace feltmark {
namespace {

PokerAction act(const char* player, ActionType type, Street street, std::optional<double> amount = std::nullopt,
                std::optional<double> to = std::nullopt) {
    PokerAction a;
    a.playerName = player;
    a.type = type;
    a.street = street;
    a.amount = amount;
    a.toAmount = to;
    return a;
}

HandPtr handWith(std::vector<PokerAction> actions, std::vector<WinnerInfo> winners, std::optional<int> heroSeat = 2,
                 std::string handId = "254343434343") {
    HandMetadata meta;
    meta.handId = std::move(handId);
    meta.tableName = "Alcor IV";
    meta.smallBlind = 0.05;
    meta.bigBlind = 0.10;
    meta.timestamp = LocalDateTime::fromParts(2024, 1, 15, 21, 4, 33);
    meta.buttonSeat = 1;
    meta.maxSeats = 6;
    meta.currency = "USD";
    SeatMap players;
    players.set(1, Player("Villain", 1, 10, 10, Position::btn));
    players.set(2, Player("Hero", 2, 10, 10, Position::bb, PlayerStatus::active,
                          CardPair{Card::fromNotation("Ah"), Card::fromNotation("Kd")}, true));
    HandResult result;
    result.winners = std::move(winners);
    result.totalPot = 0.8;
    result.rake = 0.02;
    return std::make_shared<ParsedHand>(meta, heroSeat, players, std::move(actions), BoardCards{}, result);
}

using S = Street;
using T = ActionType;

// Profit is what Hero won in the winners list minus what Hero put in. The small-blind case shows
// the rule: posting 0.05 and raising by 0.20 to 0.30 costs 0.30, not 0.25, so a raise's to-amount
// sets Hero's total for that street.
TEST(HeroProfit, worksThroughTheRule) {
    // In the worked example the raise to 0.40 covers the 0.10 blind, the flop bet of 0.60 is
    // returned in full and 0.78 is won, so 0.78 - 0.40 = 0.38. Side and main pots add up: 15.50
    // won less 5.00 put in is 10.50. 0.1 + 0.2 is not exactly 0.3 in doubles, yet that profit must
    // be exactly 0. With no hero seat, or a seat with no player, profit is 0.
    const struct {
        const char* name;
        HandPtr hand;
        double profit;
        const char* text;
    } cases[] = {
        {"the worked example",
         handWith({act("Hero", T::posts, S::preflop, 0.10), act("Villain", T::raises, S::preflop, 0.30, 0.40),
                   act("Hero", T::raises, S::preflop, 0.30, 0.40), act("Villain", T::calls, S::preflop, 0.0),
                   act("Hero", T::bets, S::flop, 0.60), act("Villain", T::folds, S::flop),
                   act("Hero", T::returned, S::flop, 0.60), act("Hero", T::collected, S::flop, 0.78)},
                  {{"Hero", 0.78, std::nullopt}}),
         0.38, "+$0.38"},
        {"big blind folds to a raise",
         handWith({act("Hero", T::posts, S::preflop, 0.10), act("Villain", T::raises, S::preflop, 0.20, 0.30),
                   act("Hero", T::folds, S::preflop)},
                  {{"Villain", 0.25, std::nullopt}}),
         -0.10, "$-0.10"},
        {"folds without posting", handWith({act("Hero", T::folds, S::preflop)}, {}), 0, "+$0.00"},
        {"small blind raises to 0.30 invests 0.30",
         handWith({act("Hero", T::posts, S::preflop, 0.05), act("Hero", T::raises, S::preflop, 0.20, 0.30),
                   act("Hero", T::folds, S::flop)},
                  {}),
         -0.30, "$-0.30"},
        {"main and side pot both count",
         handWith({act("Hero", T::posts, S::preflop, 0.10), act("Hero", T::calls, S::preflop, 4.90)},
                  {{"Hero", 6.00, "side"}, {"Hero", 9.50, "main"}}),
         10.50, "+$10.50"},
        {"cent sums stay exact", handWith({act("Hero", T::posts, S::preflop, 0.1), act("Hero", T::calls, S::preflop, 0.2)},
                                          {{"Hero", 0.3, std::nullopt}}),
         0, "+$0.00"},
        {"no hero", handWith({act("Hero", T::posts, S::preflop, 0.10)}, {}, std::nullopt), 0, "+$0.00"},
        {"hero seat not among the players", handWith({act("Hero", T::posts, S::preflop, 0.10)}, {}, 7), 0, "+$0.00"},
    };
    for (const auto& c : cases) {
        // The text puts a plus before the dollar sign for zero and gains, and the minus after it
        // for losses.
        EXPECT_EQ(c.hand->heroProfit(), c.profit) << c.name;
        EXPECT_EQ(c.hand->profitText(), c.text) << c.name;
    }
}

TEST(ParsedHand, shortHandIdAndTextForms) {
    // A 12-digit id shortens to its last eight digits, and an id of eight stays whole.
    EXPECT_EQ(handWith({}, {}, 2, "254343434343")->shortHandId(), "43434343");
    EXPECT_EQ(handWith({}, {}, 2, "12345678")->shortHandId(), "12345678");
    const HandPtr hand = handWith({act("Hero", T::folds, S::preflop)}, {});
    EXPECT_EQ(hand->toString(), "ParsedHand(254343434343, 2 players, 1 actions)");
    EXPECT_EQ(hand->metadata().toString(), "Hand #254343434343 at Alcor IV ($0.05/$0.10)");
    EXPECT_EQ(hand->hero()->name(), "Hero");
    // The hero's cards come from the player in the hero seat.
    EXPECT_EQ(hand->heroCards().value()[0].notation(), "Ah");
}

TEST(BoardCards, allAndText) {
    // An empty board prints "No board" and lists no cards. A flop plus a turn gives four cards,
    // and an unset river is left out of the text.
    BoardCards board;
    EXPECT_EQ(board.toString(), "No board");
    EXPECT_TRUE(board.all().empty());
    board.flop = {Card::fromNotation("Ah"), Card::fromNotation("Kd"), Card::fromNotation("2c")};
    board.turn = Card::fromNotation("5s");
    EXPECT_EQ(board.toString(), "Flop: Ah Kd 2c, Turn: 5s");
    EXPECT_EQ(board.all().size(), 4u);
}

TEST(ParsedHandJson, writtenJsonReadsBackToTheSameBytes) {
    HandPtr hand = handWith({act("Hero", T::posts, S::preflop, 0.10), act("Hero", T::collected, S::flop, 0.78)},
                            {{"Hero", 0.78, "main"}});
    // toJson output parsed back and written again must match byte for byte, and the copy keeps the
    // profit, the timestamp and the player's position.
    const std::string first = hand->toJson();
    const HandPtr copy = ParsedHand::fromJson(first);
    EXPECT_EQ(copy->toJson(), first);
    EXPECT_EQ(copy->heroProfit(), hand->heroProfit());
    EXPECT_EQ(copy->metadata().timestamp, hand->metadata().timestamp);
    EXPECT_EQ(copy->players().find(2)->position, Position::bb);
}

TEST(ParsedHandJson, compactStyleLeavesOutEmptyMembersAndReadsBackTheSame) {
    PokerAction shown = act("Hero", T::shows, S::showdown);
    shown.shownCards = CardPair{Card::fromNotation("Ah"), Card::fromNotation("Kd")};
    HandPtr hand = handWith({act("Hero", T::posts, S::preflop, 0.10), act("Villain", T::folds, S::preflop), shown},
                            {{"Hero", 0.78, std::nullopt}}, std::nullopt);
    // Compact output omits null, false and unset members; here that means the missing hero seat,
    // the absent to-amounts and the winner's unset pot type.
    JsonWriter compact(JsonStyle::compact);
    hand->writeJson(compact);
    for (const char* absent : {"null", "false", "toAmount", "isAllIn", "handDescription", "heroSeat", "potType"}) {
        EXPECT_EQ(compact.str().find(absent), std::string::npos) << absent;
    }
    // Compact output must also be under three quarters of the default output's size and read back
    // to the same default output.
    EXPECT_LT(compact.str().size(), hand->toJson().size() * 3 / 4);
    const HandPtr copy = ParsedHand::fromJson(compact.str());
    EXPECT_EQ(copy->toJson(), hand->toJson());
}

TEST(ParsedHandJson, partsDecodeOnceWhateverTheThreadsAskingAtOnce) {
    // All threads share this one decoded copy.
    const HandPtr hand = ParsedHand::fromJson(
        handWith({act("Hero", T::posts, S::preflop, 0.10), act("Hero", T::collected, S::flop, 0.78)},
                 {{"Hero", 0.78, "main"}})
            ->toJson());
    std::vector<std::thread> threads;
    std::vector<const void*> seen(16);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            // Even-numbered threads take the address of actions() and odd ones that of players().
            // Every thread of the same parity must see the same object, so each part was decoded
            // once and not rebuilt per caller. 0.68 is the 0.78 won less the 0.10 blind.
            seen[i] = i % 2 ? static_cast<const void*>(&hand->players()) : static_cast<const void*>(&hand->actions());
            EXPECT_EQ(hand->heroProfit(), 0.68);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i % 2]);
}

TEST(ParsedHandJson, readsStoredVariantsLeniently) {
    // This stored JSON has gaps and bad entries. Player key "x" is not a number, "4" is not an
    // object and "5" lacks fields; action 7 is not an object and "flies" is not a known type;
    // side-pot key "z" is not numeric. Each of these is dropped.
    const char* stored = R"({
      "metadata": {"handId":"1","tableName":"T","smallBlind":1,"bigBlind":2,
                   "timestamp":"2024-01-15T21:04:33.000","buttonSeat":3},
      "players": {"2": {"name":"Hero","seatNumber":2,"stackAtStart":100,"currentStack":100,
                        "position":null,"status":"active","holeCards":null},
                  "x": {"name":"Ghost","seatNumber":9,"stackAtStart":1,"currentStack":1,"status":"active"},
                  "4": "not a player",
                  "5": {"name":"Broken"}},
      "heroSeat": 2,
      "actions": [{"playerName":"Hero","type":"posts","amount":2,"street":"preflop"}, 7,
                  {"playerName":"Hero","type":"flies","street":"preflop"}],
      "board": {"flop":["Ah","Kd","2c"]},
      "result": {"winners":[{"playerName":"Hero","amount":3}],"totalPot":4,"rake":0,"sidePots":{"1":2.5,"z":1}}
    })";
    std::vector<std::string> logged;
    // The sink captures log lines so the test can count them, and it is reset to an empty sink at
    // the end.
    setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    const HandPtr hand = ParsedHand::fromJson(stored);
    // maxSeats and currency are missing from the metadata; maxSeats reads as 9 here and currency
    // as unset.
    EXPECT_EQ(hand->metadata().maxSeats, 9);
    EXPECT_FALSE(hand->metadata().currency);
    EXPECT_EQ(hand->metadata().smallBlind, 1.0);
    ASSERT_EQ(hand->players().size(), 1u);
    // The stored player carries no hero flag, so Hero reads as not the hero even though heroSeat
    // is 2.
    EXPECT_FALSE(hand->players().find(2)->isHero);
    EXPECT_EQ(hand->actions().size(), 1u);
    EXPECT_FALSE(hand->board().turn);
    EXPECT_EQ(hand->result().sidePots->at(1), 2.5);
    EXPECT_EQ(hand->result().sidePots->size(), 1u);
    EXPECT_TRUE(hand->result().showdownPlayers.empty());
    // Profit 1.0 is the 3 won less the 2 posted.
    EXPECT_EQ(hand->heroProfit(), 1.0);
    EXPECT_EQ(logged.size(), 2u);  // the broken player and the unknown action type
    setLogSink({});
}

TEST(ParsedHandJson, malformedPartsDecodeEmptyAndMissingPartsAreEmpty) {
    // Logging is silenced because the malformed parts below are dropped.
    setLogSink([](std::string_view) {});
    const HandPtr hand = ParsedHand::fromJson(R"({
      "metadata": {"handId":"1","tableName":"T","smallBlind":1,"bigBlind":2,
                   "timestamp":"2024-01-15T21:04:33.000","buttonSeat":3,"maxSeats":6,"currency":"USD"},
      "players": [], "heroSeat": null, "board": {"turn": "Zz"}, "result": {"totalPot": 4}
    })");
    // Players given as an array, no actions, an unreadable turn card and a result lacking its
    // other members each decode empty. That is why even the given totalPot of 4 reads as 0.
    EXPECT_TRUE(hand->players().empty());
    EXPECT_TRUE(hand->actions().empty());
    EXPECT_FALSE(hand->board().turn);
    EXPECT_TRUE(hand->result().winners.empty());
    EXPECT_EQ(hand->result().totalPot, 0);
    setLogSink({});
}

TEST(ParsedHandJson, missingMetadataIsAnError) {
    // fromJson throws FormatError instead of building a hand when metadata is missing, when
    // metadata lacks its required members, or when the text is not JSON.
    EXPECT_THROW(ParsedHand::fromJson(R"({"players":{}})"), FormatError);
    EXPECT_THROW(ParsedHand::fromJson(R"({"metadata":{"handId":"1"}})"), FormatError);
    EXPECT_THROW(ParsedHand::fromJson("not json"), FormatError);
}

}  // namespace
}  // namespace feltmark
