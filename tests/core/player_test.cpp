/*
 * Exercises the mapping from seats to table positions, the parsing and labelling of position
 * names, and the value rules of Player. The position tests give calculatePosition a seat, the
 * button seat and the list of occupied seats, then check the position each seat receives as the
 * table size and the button's place change. The Player tests check three rules: equality and
 * hashing depend on name and seat alone, copyWith leaves the fields it is not given as they were,
 * and fromJson accepts hole cards only from an array of exactly two card strings.
 */
#include "core/json/json_read.h"
#include "core/models/player.h"
#include "core/util/errors.h"

#include <gtest/gtest.h>

#include <numeric>

namespace feltmark {
namespace {

// Passes the player count as the button seat, so the button always sits on the highest seat. The
// result lists positions in seat order, starting with the seat to the button's left; 3 players,
// for example, gives sb, bb, btn.
std::vector<std::optional<Position>> positionsFromButtonLeft(int players) {
    // Seats 1..n with the button on the last seat, listed from seat 1 (left of the button).
    std::vector<int> seats(players);
    // Fills the vector with 1, 2, ..., players; with 0 players both vectors stay empty.
    std::iota(seats.begin(), seats.end(), 1);
    std::vector<std::optional<Position>> positions;
    for (int seat : seats) positions.push_back(calculatePosition(seat, players, seats));
    return positions;
}

// Holds one row for each table size from 2 to 9 players. Small tables drop the middle labels: 5
// players go utg then co with no mp, 7 have utg1 and utg2 but no mp, 8 add only mp2, and 9 use
// both mp and mp2.
TEST(Position, tableByNumberOfActivePlayers) {
    using P = Position;
    const std::vector<std::vector<P>> expected = {
        {P::sb, P::btn},
        {P::sb, P::bb, P::btn},
        {P::sb, P::bb, P::utg, P::btn},
        {P::sb, P::bb, P::utg, P::co, P::btn},
        {P::sb, P::bb, P::utg, P::mp, P::co, P::btn},
        {P::sb, P::bb, P::utg, P::utg1, P::utg2, P::co, P::btn},
        {P::sb, P::bb, P::utg, P::utg1, P::utg2, P::mp2, P::co, P::btn},
        {P::sb, P::bb, P::utg, P::utg1, P::utg2, P::mp, P::mp2, P::co, P::btn},
    };
    for (const auto& row : expected) {
        const auto positions = positionsFromButtonLeft(static_cast<int>(row.size()));
        // A hard assertion, so the index loop below cannot read past a short result.
        ASSERT_EQ(positions.size(), row.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(positions[i], row[i]) << row.size() << " players, index " << i;
        }
    }
}

// Button seat 3 is not among the active seats {1, 2, 4, 5}, so nobody gets btn. Positions still
// count from the seat after the button, so 4 is sb and 5 is bb, then wrap round to 1 and 2. Seat 6
// is not active and maps to nullopt.
TEST(Position, buttonSeatEmptyGivesNoButton) {
    const std::vector<int> active = {1, 2, 4, 5};
    EXPECT_EQ(calculatePosition(4, 3, active), Position::sb);
    EXPECT_EQ(calculatePosition(5, 3, active), Position::bb);
    EXPECT_EQ(calculatePosition(1, 3, active), Position::utg);
    EXPECT_EQ(calculatePosition(2, 3, active), Position::mp);
    EXPECT_EQ(calculatePosition(6, 3, active), std::nullopt);
}

// Seats after the button wrap round the table: with the button on seat 9, seat 1 is the small
// blind. In the 6-max case the button is on 3, so 4 is sb and seat 2, just before the button, is
// the cutoff.
TEST(Position, wrapsRoundTheTableWithModulusNine) {
    const std::vector<int> seats = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(calculatePosition(1, 9, seats), Position::sb);
    EXPECT_EQ(calculatePosition(2, 9, seats), Position::bb);
    EXPECT_EQ(calculatePosition(3, 9, seats), Position::utg);
    EXPECT_EQ(calculatePosition(6, 9, seats), Position::mp);
    EXPECT_EQ(calculatePosition(7, 9, seats), Position::mp2);
    EXPECT_EQ(calculatePosition(8, 9, seats), Position::co);
    // Button in the middle of a 6-max table.
    const std::vector<int> sixMax = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(calculatePosition(4, 3, sixMax), Position::sb);
    EXPECT_EQ(calculatePosition(2, 3, sixMax), Position::co);
}

// Name matching ignores case and accepts the display form "UTG+1". A missing name gives no
// position, but an unknown name throws FormatError instead of returning nullopt. positionLabel
// writes the display form back, so mp1 becomes "MP+1".
TEST(Position, fromName) {
    EXPECT_EQ(positionFromName(std::nullopt), std::nullopt);
    EXPECT_EQ(positionFromName("btn"), Position::btn);
    EXPECT_EQ(positionFromName("BTN"), Position::btn);
    EXPECT_EQ(positionFromName("UTG+1"), Position::utg1);
    EXPECT_THROW(positionFromName("dealer"), FormatError);
    EXPECT_EQ(positionLabel(Position::mp1), "MP+1");
}

// The stacks differ but the name and seat match, so the players compare equal and must hash alike
// for hashed containers to stay consistent. A different seat breaks equality.
TEST(Player, equalityIsNameAndSeat) {
    const Player a("Hero", 3, 10, 10);
    const Player b("Hero", 3, 50, 20);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Player>()(a), std::hash<Player>()(b));
    EXPECT_FALSE(a == Player("Hero", 4, 10, 10));
}

TEST(Player, copyWithKeepsAbsentFields) {
    const Player original("Hero", 3, 10, 10, Position::bb, PlayerStatus::active,
                          CardPair{Card::fromNotation("Ah"), Card::fromNotation("Kd")});
    // Only status and currentBet are overridden. Position, hole cards and starting stack come from
    // the original, and the checks on the original confirm it is left unchanged.
    const Player folded = original.copyWith({.status = PlayerStatus::folded, .currentBet = 0.5});
    EXPECT_EQ(folded.status, PlayerStatus::folded);
    EXPECT_EQ(folded.currentBet, 0.5);
    EXPECT_EQ(folded.position, Position::bb);
    EXPECT_TRUE(folded.holeCards);
    EXPECT_EQ(folded.stackAtStart(), 10);
    EXPECT_EQ(original.status, PlayerStatus::active);
}

// Runs Player::fromJson inside withDocument's callback and returns the Player it builds;
// requireObject is applied to the root first.
Player readPlayer(const char* text) {
    return json::withDocument(text, [](const json::Element& root) {
        return Player::fromJson(json::requireObject(root, "player"));
    });
}

// Only a two-element array of card strings yields hole cards. One card, three cards, null, or
// numbers all leave holeCards empty without failing the read. The text has no isHero or currentBet
// keys, so these fall back to false and 0, while the other fields still parse, including "UTG+1"
// and "allIn".
TEST(Player, jsonHoleCardsOnlyWhenExactlyTwoTexts) {
    const char* base = R"({"name":"V","seatNumber":2,"stackAtStart":5,"currentStack":4.5,"position":"UTG+1",)"
                       R"("status":"allIn","holeCards":%s})";
    const struct {
        const char* cards;
        bool expected;
    } cases[] = {{R"(["Ah","Kd"])", true}, {R"(["Ah"])", false}, {R"(["Ah","Kd","2c"])", false},
                 {"null", false},          {R"([1,2])", false}};
    for (const auto& c : cases) {
        char text[512];
        // Splices each case's cards text into the %s of base; 512 bytes is enough for the longest
        // case.
        std::snprintf(text, sizeof text, base, c.cards);
        const Player player = readPlayer(text);
        EXPECT_EQ(player.holeCards.has_value(), c.expected) << c.cards;
        EXPECT_FALSE(player.isHero);
        EXPECT_EQ(player.currentBet, 0);
        EXPECT_EQ(player.position, Position::utg1);
        EXPECT_EQ(player.status, PlayerStatus::allIn);
    }
}

}  // namespace
}  // namespace feltmark
