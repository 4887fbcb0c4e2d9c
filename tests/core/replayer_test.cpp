/*
 * Tests the hand replayer. handStateAt rebuilds the table picture as it stands after a given
 * action of a parsed hand. The replayer operations take the current ReplayerState and return a
 * ReplayerUpdate holding an optional new state and an instruction for the playback timer. The
 * tests chain operations through applied, publishing a new state only when an update carries one.
 * Most cases use two hands parsed from a PokerStars fixture file; small hands built in code cover
 * the edge cases.
 */
#include "core/parser/pokerstars_parser.h"
#include "core/replayer/hand_state.h"
#include "core/replayer/replayer_operations.h"
#include "core/util/files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace feltmark {
namespace {

using replayer::TimerAction;

// Parses the fixture once, on the first call, into a function-local static. Each caller gets a
// copy of the vector of hand pointers, so every test shares the same parsed hands.
std::vector<HandPtr> fixtureHands() {
    static const std::vector<HandPtr> hands =
        PokerStarsParser("Hero").parseFile(readTextFile(FELTMARK_TEST_DATA "/replayer_hands.txt"));
    return hands;
}

// Bets and raises over four streets; Hero in seat 2, Bob in seat 3.
HandPtr streetsHand() { return fixtureHands().at(0); }
// All in before the flop, then the showdown.
HandPtr allInHand() { return fixtureHands().at(1); }

// Builds a hand with an empty board and result, Hero on seat 1 and Villain on seat 4, each with
// 10. The id parameter lets a test build a hand whose id differs from the fixture's.
HandPtr handWithActions(std::vector<PokerAction> actions, std::string id = "400000000001") {
    HandMetadata metadata;
    metadata.handId = std::move(id);
    metadata.bigBlind = 0.10;
    SeatMap players;
    players.set(1, Player("Hero", 1, 10, 10));
    players.set(4, Player("Villain", 4, 10, 10));
    return std::make_shared<ParsedHand>(metadata, 1, players, std::move(actions), BoardCards{}, HandResult{});
}

// Sets only player, type and amount; every other field keeps PokerAction's default, so a test sets
// the street itself when it matters.
PokerAction action(const char* player, ActionType type, std::optional<double> amount = std::nullopt) {
    PokerAction a;
    a.playerName = player;
    a.type = type;
    a.amount = amount;
    return a;
}

// Applies an update as the holder does and returns the published state.
ReplayerState applied(const ReplayerState& state, const replayer::ReplayerUpdate& update) {
    // An update with no state means the operation changed nothing, so the old state stays.
    return update.state ? *update.state : state;
}

// Loads the hand into a default state and returns the state that results.
ReplayerState loaded(HandPtr hand) { return applied({}, replayer::loadHand({}, std::move(hand))); }

// Each row gives the picture after the action at its index; -1 is before any action, with full
// stacks and an empty pot. At index 8 Bob raises to 15 from 98.5, leaving 83.5 and a pot of 9.5 +
// 15 = 24.5. At index 10 Hero re-raises to 45 over his own 5, so 93.5 - 40 = 53.5 and the pot
// becomes 24.5 + 40 = 64.5.
TEST(HandState, picturesFollowTheActionsFromTheFirst) {
    const HandPtr hand = streetsHand();
    const struct {
        int index;
        double heroStack, heroBet, bobStack, bobBet, pot, currentBet;
        Street street;
        std::size_t board;
        std::optional<int> active;
    } cases[] = {
        {-1, 100, 0, 100, 0, 0, 0, Street::preflop, 0, std::nullopt},
        // Blinds raise the bets in front but not the amount to match.
        {1, 99.75, 0.25, 99.5, 0.5, 0.75, 0, Street::preflop, 0, 3},
        // The big blind raising to 1.50 pays 1.00 more.
        {4, 99.5, 0.5, 98.5, 1.5, 2.5, 1.5, Street::preflop, 0, 3},
        // The flop's first action reveals the flop and starts the bets again from 0.
        {7, 93.5, 5, 98.5, 0, 9.5, 5, Street::flop, 3, 2},
        {8, 93.5, 5, 83.5, 15, 24.5, 15, Street::flop, 3, 3},
        // Re-raising to 45 over one's own 5 takes 40.
        {10, 53.5, 45, 83.5, 15, 64.5, 45, Street::flop, 3, 2},
        {12, 53.5, 0, 53.5, 0, 94.5, 0, Street::turn, 4, 2},
        {14, 33.5, 20, 53.5, 0, 114.5, 20, Street::river, 5, 2},
        // Returned and collected chips go nowhere: stacks and pot stay as they were.
        {18, 33.5, 20, 53.5, 0, 114.5, 20, Street::river, 5, 2},
    };
    for (const auto& c : cases) {
        const HandState picture = handStateAt(*hand, c.index);
        // Seats 2 and 3 hold Hero and Bob; find returns something dereferenceable to the seat's
        // Player.
        const Player& hero = *picture.players.find(2);
        const Player& bob = *picture.players.find(3);
        EXPECT_EQ(hero.currentStack, c.heroStack) << c.index;
        EXPECT_EQ(hero.currentBet, c.heroBet) << c.index;
        EXPECT_EQ(bob.currentStack, c.bobStack) << c.index;
        EXPECT_EQ(bob.currentBet, c.bobBet) << c.index;
        EXPECT_EQ(picture.pot, c.pot) << c.index;
        EXPECT_EQ(picture.currentBet, c.currentBet) << c.index;
        EXPECT_EQ(picture.street, c.street) << c.index;
        EXPECT_EQ(picture.boardCards.size(), c.board) << c.index;
        EXPECT_EQ(picture.activePlayerSeat, c.active) << c.index;
        // The picture also records the index it was built for.
        EXPECT_EQ(picture.actionIndex, c.index);
    }
    // At the last action the seat-1 player has folded, the fifth board card is 9s, and toString
    // summarises street, pot and index.
    const HandState end = handStateAt(*hand, 18);
    EXPECT_EQ(end.players.find(1)->status, PlayerStatus::folded);
    EXPECT_EQ(end.boardCards.back().notation(), "9s");
    EXPECT_EQ(end.toString(), "HandState(street: river, pot: $114.5, action: 18)");
}

// The parsed hand has a flop, yet no picture reveals it. Both players are all in after the call at
// index 3, and the showdown picture at 6 keeps an empty board. The pot stays at 20 and the shown
// hand's stack at 0.
TEST(HandState, aHandAllInBeforeTheFlopShowsDownWithAnEmptyBoard) {
    const HandPtr hand = allInHand();
    ASSERT_TRUE(hand->board().flop);
    const HandState called = handStateAt(*hand, 3);
    EXPECT_EQ(called.players.find(1)->status, PlayerStatus::allIn);
    EXPECT_EQ(called.players.find(2)->status, PlayerStatus::allIn);
    EXPECT_EQ(called.pot, 20);
    const HandState shown = handStateAt(*hand, 6);
    EXPECT_EQ(shown.street, Street::showdown);
    EXPECT_TRUE(shown.boardCards.empty());
    EXPECT_EQ(shown.players.find(1)->holeCards->at(0).notation(), "Qd");
    EXPECT_EQ(shown.players.find(1)->currentStack, 0);
    EXPECT_EQ(shown.pot, 20);
}

// An action naming a player who is not seated only advances actionIndex. Its flop street tag does
// not move the picture to the flop, the pot is unchanged, the active seat stays 1, and Hero's
// stack still shows only the 0.05 blind: 10 - 0.05 = 9.95.
TEST(HandState, anActionByAnUnseatedPlayerOnlyMovesTheStepOn) {
    PokerAction ghost = action("Ghost", ActionType::bets, 5.0);
    ghost.street = Street::flop;
    const HandPtr hand =
        handWithActions({action("Hero", ActionType::posts, 0.05), ghost, action("Villain", ActionType::folds)});
    const HandState before = handStateAt(*hand, 0);
    const HandState after = handStateAt(*hand, 1);
    EXPECT_EQ(after.actionIndex, 1);
    EXPECT_EQ(after.street, Street::preflop);
    EXPECT_EQ(after.pot, before.pot);
    EXPECT_EQ(after.activePlayerSeat, 1);
    EXPECT_EQ(after.players.find(1)->currentStack, 9.95);
}

TEST(HandState, theEmptyTableWithoutAHand) {
    // With a null hand the initial picture is an empty table, placed before the first action.
    const HandState empty = HandState::initial(nullptr);
    EXPECT_TRUE(empty.players.empty());
    EXPECT_EQ(empty.actionIndex, -1);
    EXPECT_EQ(empty.street, Street::preflop);
}

// With no hand loaded, every operation returns an update with no state and leaves the timer alone,
// so applying any of them changes nothing.
TEST(Replayer, withoutAHandEveryMoveDoesNothing) {
    const ReplayerState none;
    EXPECT_EQ(none.totalActions(), 0);
    EXPECT_TRUE(none.isAtEnd());
    EXPECT_EQ(none.currentStreet(), Street::preflop);
    for (const replayer::ReplayerUpdate& update :
         {replayer::stepForward(none), replayer::stepBackward(none), replayer::jumpToAction(none, 2),
          replayer::jumpToStreet(none, Street::flop), replayer::jumpToEnd(none), replayer::rewind(none),
          replayer::play(none), replayer::playbackTick(none)}) {
        EXPECT_FALSE(update.state);
        EXPECT_EQ(update.timer, TimerAction::leaveAlone);
    }
}

// A hand with no actions counts as already at its end, so play and stepForward have nowhere to go
// and return no state.
TEST(Replayer, aHandWithoutActionsIsAtItsEnd) {
    const ReplayerState state = loaded(handWithActions({}));
    EXPECT_TRUE(state.isAtEnd());
    EXPECT_FALSE(replayer::play(state).state);
    EXPECT_FALSE(replayer::stepForward(state).state);
}

// Loading goes back to before the first action, clears the last action and stops the timer, but
// keeps the 2.0 speed from the old state. The new picture already shows the new hand's two players
// and Hero's hole cards.
TEST(Replayer, loadingAHandStopsPlaybackAndKeepsTheSpeed) {
    ReplayerState state = loaded(streetsHand());
    state = applied(state, replayer::setSpeed(state, 2.0));
    state = applied(state, replayer::play(state));
    state = applied(state, replayer::stepForward(state));
    const replayer::ReplayerUpdate load = replayer::loadHand(state, allInHand());
    EXPECT_EQ(load.timer, TimerAction::stop);
    EXPECT_EQ(load.state->playbackSpeed, 2.0);
    EXPECT_FALSE(load.state->isPlaying);
    EXPECT_EQ(load.state->actionIndex, -1);
    EXPECT_FALSE(load.state->lastAction);
    EXPECT_EQ(load.state->currentState->players.size(), 2u);
    EXPECT_EQ(load.state->currentState->players.find(2)->holeCards->at(0).notation(), "Ah");
}

// A single step forward records the action just taken and its seat, and is not a jump. Stepping
// back instead rebuilds the picture at index 6 as a jump: there is no last action or seat, and the
// pot is 4.5.
TEST(Replayer, aStepForwardNamesItsActionAndAJumpClearsIt) {
    ReplayerState state = loaded(streetsHand());
    state = applied(state, replayer::jumpToAction(state, 6));
    state = applied(state, replayer::stepForward(state));
    EXPECT_EQ(state.actionIndex, 7);
    EXPECT_EQ(state.lastAction->type, ActionType::bets);
    EXPECT_EQ(state.lastActionSeat, 2);
    EXPECT_FALSE(state.isJumping);
    EXPECT_EQ(state.currentStreet(), Street::flop);

    state = applied(state, replayer::stepBackward(state));
    EXPECT_EQ(state.actionIndex, 6);
    EXPECT_TRUE(state.isJumping);
    EXPECT_FALSE(state.lastAction);
    EXPECT_FALSE(state.lastActionSeat);
    EXPECT_EQ(state.currentState->pot, 4.5);
}

// Targets outside the hand are clamped to -1 and to the last index, 18 here. The picture is
// rebuilt at the clamped index, and jumps never touch the timer.
TEST(Replayer, jumpsAreClampedIntoTheHand) {
    const ReplayerState state = loaded(streetsHand());
    const struct {
        int target;
        int index;
    } cases[] = {{-5, -1}, {1000, 18}, {3, 3}};
    for (const auto& c : cases) {
        const replayer::ReplayerUpdate update = replayer::jumpToAction(state, c.target);
        EXPECT_EQ(update.state->actionIndex, c.index) << c.target;
        EXPECT_EQ(update.state->currentState->actionIndex, c.index) << c.target;
        EXPECT_EQ(update.timer, TimerAction::leaveAlone);
    }
    EXPECT_EQ(replayer::jumpToAction(state, -5).state->currentState->pot, 0);
}

// jumpToStreet lands on the first action tagged with that street. Preflop gives index 2, just
// after the blind posts at 0 and 1. A street with no actions, such as showdown in this hand or the
// flop and river of the all-in hand, gives no state.
TEST(Replayer, streetJumpsLandOnTheStreetsFirstAction) {
    const ReplayerState state = loaded(streetsHand());
    EXPECT_EQ(replayer::jumpToStreet(state, Street::preflop).state->actionIndex, 2);
    EXPECT_EQ(replayer::jumpToStreet(state, Street::preflop).state->currentState->pot, 1.25);
    EXPECT_EQ(replayer::jumpToStreet(state, Street::turn).state->actionIndex, 12);
    EXPECT_FALSE(replayer::jumpToStreet(state, Street::showdown).state);

    const ReplayerState allIn = loaded(allInHand());
    EXPECT_FALSE(replayer::jumpToStreet(allIn, Street::flop).state);
    EXPECT_FALSE(replayer::jumpToStreet(allIn, Street::river).state);
}

// At speed 1, play starts a 1000 ms timer. Six ticks walk the all-in hand from -1 to index 5
// without touching the timer. The seventh reaches index 6, the last action, which is the collect,
// and stops playback and the timer itself.
TEST(Replayer, playbackRunsToTheEndAndPauses) {
    ReplayerState state = loaded(allInHand());
    const replayer::ReplayerUpdate start = replayer::play(state);
    EXPECT_EQ(start.timer, TimerAction::start);
    EXPECT_EQ(start.timerIntervalMillis, 1000);
    state = applied(state, start);
    for (int tick = 0; tick < 6; ++tick) {
        const replayer::ReplayerUpdate step = replayer::playbackTick(state);
        EXPECT_EQ(step.timer, TimerAction::leaveAlone) << tick;
        state = applied(state, step);
    }
    const replayer::ReplayerUpdate last = replayer::playbackTick(state);
    EXPECT_EQ(last.timer, TimerAction::stop);
    EXPECT_FALSE(last.state->isPlaying);
    EXPECT_TRUE(last.state->isAtEnd());
    EXPECT_EQ(last.state->lastAction->type, ActionType::collected);
    state = applied(state, last);

    // Playback never starts over by itself; after a rewind it plays again.
    EXPECT_FALSE(replayer::play(state).state);
    state = applied(state, replayer::rewind(state));
    EXPECT_EQ(state.actionIndex, -1);
    EXPECT_TRUE(state.isJumping);
    EXPECT_EQ(replayer::play(state).timer, TimerAction::start);
}

// A jump during playback keeps isPlaying set. A tick at the last action then stops the timer
// without moving. jumpToEnd from a rewound, still-playing state also stops the timer, and so does
// togglePlayPause while playing.
TEST(Replayer, jumpsKeepPlaybackGoingAndAJumpToTheLastActionEndsItAtTheNextTick) {
    ReplayerState state = loaded(streetsHand());
    state = applied(state, replayer::play(state));
    state = applied(state, replayer::jumpToAction(state, 18));
    EXPECT_TRUE(state.isPlaying);
    const replayer::ReplayerUpdate tick = replayer::playbackTick(state);
    EXPECT_EQ(tick.timer, TimerAction::stop);
    EXPECT_FALSE(tick.state->isPlaying);
    EXPECT_EQ(tick.state->actionIndex, 18);

    const replayer::ReplayerUpdate end = replayer::jumpToEnd(applied(state, replayer::rewind(state)));
    EXPECT_EQ(end.timer, TimerAction::stop);
    EXPECT_EQ(end.state->actionIndex, 18);
    EXPECT_EQ(replayer::togglePlayPause(state).timer, TimerAction::stop);
}

// setSpeed clamps to between 0.5 and 3.0 and keeps values inside that range unchanged; it refuses
// NaN. The interval is 1000 ms divided by the speed and rounded: 1000 / 3 gives 333, and 1000 /
// 1.5 gives 666.67, which rounds to 667. While paused, the timer is left alone.
TEST(Replayer, speedsStayWithinTheirSteps) {
    ReplayerState paused = loaded(streetsHand());
    const struct {
        double speed;
        double stored;
        int interval;
    } cases[] = {{10, 3.0, 333}, {0.1, 0.5, 2000}, {1.5, 1.5, 667}, {2, 2, 500}, {1, 1, 1000}};
    for (const auto& c : cases) {
        const replayer::ReplayerUpdate update = replayer::setSpeed(paused, c.speed);
        EXPECT_EQ(update.state->playbackSpeed, c.stored) << c.speed;
        EXPECT_EQ(update.timer, TimerAction::leaveAlone) << c.speed;
        EXPECT_EQ(playbackIntervalMillis(c.stored), c.interval) << c.speed;
    }
    EXPECT_FALSE(replayer::setSpeed(paused, std::nan("")).state);

    // Changing speed during playback restarts the timer at the new interval; increaseSpeed moves
    // from 1.0 to the next step, 1.5.
    ReplayerState playing = applied(paused, replayer::play(paused));
    const replayer::ReplayerUpdate faster = replayer::increaseSpeed(playing);
    EXPECT_EQ(faster.state->playbackSpeed, 1.5);
    EXPECT_EQ(faster.timer, TimerAction::start);
    EXPECT_EQ(faster.timerIntervalMillis, 667);

    // At either end of the range a further step gives no state. From 2.0, decreaseSpeed steps down
    // to 1.5.
    playing.playbackSpeed = 3.0;
    EXPECT_FALSE(replayer::increaseSpeed(playing).state);
    paused.playbackSpeed = 0.5;
    EXPECT_FALSE(replayer::decreaseSpeed(paused).state);
    paused.playbackSpeed = 1.25;
    EXPECT_EQ(replayer::increaseSpeed(paused).state->playbackSpeed, 0.5);
    EXPECT_FALSE(replayer::decreaseSpeed(paused).state);
    paused.playbackSpeed = 2.0;
    EXPECT_EQ(replayer::decreaseSpeed(paused).state->playbackSpeed, 1.5);
}

// A newly parsed copy of the same hand keeps the position and playback. After a jump to 9 and one
// step the index is 10, and the picture is rebuilt there as a jump with no last action and a pot
// of 64.5. Refreshing with a hand built in code under another id loads it from scratch and stops
// playback.
TEST(Replayer, refreshingTheSameHandKeepsThePosition) {
    ReplayerState state = loaded(streetsHand());
    state = applied(state, replayer::jumpToAction(state, 9));
    state = applied(state, replayer::play(state));
    state = applied(state, replayer::stepForward(state));

    const HandPtr reparsed = PokerStarsParser("Hero").parseFile(
        readTextFile(FELTMARK_TEST_DATA "/replayer_hands.txt")).at(0);
    const replayer::ReplayerUpdate same = replayer::refreshHand(state, reparsed);
    EXPECT_EQ(same.timer, TimerAction::leaveAlone);
    EXPECT_EQ(same.state->hand, reparsed);
    EXPECT_EQ(same.state->actionIndex, 10);
    EXPECT_TRUE(same.state->isPlaying);
    EXPECT_TRUE(same.state->isJumping);
    EXPECT_FALSE(same.state->lastAction);
    EXPECT_EQ(same.state->currentState->pot, 64.5);

    const replayer::ReplayerUpdate other =
        replayer::refreshHand(state, handWithActions({action("Hero", ActionType::folds)}, "300000000001"));
    EXPECT_EQ(other.timer, TimerAction::stop);
    EXPECT_EQ(other.state->actionIndex, -1);
    EXPECT_FALSE(other.state->isPlaying);
}

}  // namespace
}  // namespace feltmark
