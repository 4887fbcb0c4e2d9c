/*
 * Checks ChartRecomputer, which turns a chart state and the current hands into a new state with
 * candles, totals and first and last hand times. It returns nothing when no input has changed. It
 * keeps its hand index between calls and rebuilds it only when the session list itself changes.
 * The hands view is cut to its last 220 hands before any candles are made.
 */
#include "core/charts/chart_recompute.h"

#include "tests/core/chart_test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using ChartRecompute = InBerlin;

// A state created at `start` whose window is then replaced; all other fields keep their initial
// values.
ChartState windowState(LocalDateTime start, LocalDateTime end) {
    ChartState state = ChartState::initial(start);
    state.windowStart = start;
    state.windowEnd = end;
    return state;
}

TEST_F(ChartRecompute, withoutHandsThereAreNoCandles) {
    const std::vector<HandPtr> hands = handsEvery(at(2024, 5, 1, 8), 3, 60);
    const std::vector<HandPtr> none;
    ChartRecomputer recomputer;
    const ChartState state = windowState(at(2024, 5, 1), at(2024, 5, 2));
    const ChartState withHands = *recomputer.recompute(state, ChartHands::of(&hands, {hands}));
    EXPECT_EQ(withHands.totalHands, 3u);

    // Both an empty session list and a list of empty sessions clear the candles, totals and index,
    // and a state is still returned because the hands changed.
    for (const ChartHands& empty : {ChartHands::of(&none, {}), ChartHands::of(&none, {none, none})}) {
        const std::optional<ChartState> next = recomputer.recompute(withHands, empty);
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->candles.empty());
        EXPECT_EQ(next->totalHands, 0u);
        EXPECT_FALSE(next->firstHandAt);
        EXPECT_FALSE(next->lastHandAt);
        EXPECT_TRUE(recomputer.index().empty());
    }
}

TEST_F(ChartRecompute, handsWithoutABigBlindCountNowhere) {
    const std::vector<HandPtr> hands =
        chartHands({{at(2024, 5, 1, 9), 4}, {at(2024, 5, 1, 10), 50, "Alcor", 0}, {at(2024, 5, 1, 11), -1}});
    ChartRecomputer recomputer;
    const ChartState state = *recomputer.recompute(windowState(at(2024, 5, 1), at(2024, 5, 2)),
                                                   ChartHands::of(&hands, {hands}));
    // The hand with a big blind of 0 is left out of totals, candles and times; the remaining hands
    // run to 4, then close at 3.
    EXPECT_EQ(state.totalHands, 2u);
    ASSERT_EQ(state.candles.size(), 1u);
    EXPECT_EQ(state.candles[0].hands, 2);
    EXPECT_EQ(state.candles[0].high, 4);
    EXPECT_EQ(state.candles[0].close, 3);
    EXPECT_EQ(state.firstHandAt, at(2024, 5, 1, 9));
    EXPECT_EQ(state.lastHandAt, at(2024, 5, 1, 11));
}

TEST_F(ChartRecompute, unchangedInputsDoNothing) {
    const std::vector<HandPtr> hands = handsEvery(at(2024, 5, 1, 8), 3, 60);
    const ChartHands source = ChartHands::of(&hands, {hands});
    ChartRecomputer recomputer;
    const ChartState state = *recomputer.recompute(windowState(at(2024, 5, 1), at(2024, 5, 2)), source);
    // The same state and source return nothing. A unit change alone recomputes, and each +1 USD
    // hand then reads as +10 big blinds.
    EXPECT_FALSE(recomputer.recompute(state, source));

    ChartState bb = state;
    bb.unit = ChartUnit::bb;
    const std::optional<ChartState> inBb = recomputer.recompute(bb, source);
    ASSERT_TRUE(inBb);
    EXPECT_EQ(inBb->candles[0].close, 30);
}

TEST_F(ChartRecompute, theIndexIsRebuiltOnlyWhenTheSessionListChanges) {
    const std::vector<HandPtr> first = handsEvery(at(2024, 5, 1, 8), 3, 60);
    const std::vector<HandPtr> second = handsEvery(at(2024, 5, 1, 8), 3, 60, -1);
    ChartRecomputer recomputer;
    const ChartState state = *recomputer.recompute(windowState(at(2024, 5, 1), at(2024, 5, 2)),
                                                   ChartHands::of(&first, {first}));
    // The same list by identity, length and hand count: the index stays; a window change shows it.
    ChartState moved = state;
    moved.windowEnd = at(2024, 5, 3);
    // The sessions passed differ, but the list, its length and its hand count match, so the
    // candles still come from first and close at +3. Only a new list address makes second's losses
    // show, closing at -3.
    const ChartState sameList = *recomputer.recompute(moved, ChartHands::of(&first, {second}));
    EXPECT_EQ(sameList.candles[0].close, 3);

    const ChartState newList = *recomputer.recompute(sameList, ChartHands::of(&second, {second}));
    EXPECT_EQ(newList.candles[0].close, -3);
}

TEST_F(ChartRecompute, theHandsViewIsLimitedBeforeItsCandlesAreComputed) {
    const std::vector<HandPtr> hands = handsEvery(at(2024, 5, 1, 8), 300, 1);
    ChartState state = windowState(at(2024, 5, 1), at(2024, 5, 2));
    state.timeframe = ChartTimeframe::hourly;
    state.hourlyDetail = ChartHourlyDetail::hands;
    ChartRecomputer recomputer;
    const ChartState limited = *recomputer.recompute(state, ChartHands::of(&hands, {hands}));
    EXPECT_EQ(limited.rangePreset, ChartRangePreset::custom);
    // 80 of the 300 hands are cut: hand 81 is at 09:20 and hand 300 at 12:59, while totalHands
    // still counts all 300.
    EXPECT_EQ(limited.windowStart, at(2024, 5, 1, 9, 20));
    EXPECT_EQ(limited.candles.size(), 220u);
    EXPECT_EQ(limited.firstHandAt, at(2024, 5, 1, 9, 20));
    EXPECT_EQ(limited.lastHandAt, at(2024, 5, 1, 12, 59));
    EXPECT_EQ(limited.totalHands, 300u);
    // A wide window that limits to the shown one again publishes that window with the candles it has.
    ChartState widened = limited;
    widened.windowStart = at(2024, 5, 1);
    const std::optional<ChartState> again = recomputer.recompute(widened, ChartHands::of(&hands, {hands}));
    ASSERT_TRUE(again);
    // Equal to the limited state, yet returned because it differs from the widened input.
    EXPECT_EQ(*again, limited);
}

}  // namespace
}  // namespace feltmark
