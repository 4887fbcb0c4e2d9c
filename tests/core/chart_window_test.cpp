/*
 * Tests how chart windows are chosen and bounded under InBerlin. clampWindow fits a window to a
 * timeframe's shortest and longest length and to the years 2000 to 2100. presetWindow derives a
 * window that ends at the midnight after the latest hand, or after now when there are none.
 * customRangeWindow widens two dates to whole days, and limitToHandsView and windowOfHands convert
 * between windows and positions in a HandIndex.
 */
#include "core/charts/chart_window.h"

#include "core/charts/chart_time.h"
#include "tests/core/chart_test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using ChartWindows = InBerlin;

// The cases show the limits. Weekly needs at least 7 days, hourly at least one hour and at most 50
// days, and yearly at least 30 days. A window outside 2000 to 2100 is shifted, keeping its length,
// unless it is longer than that span.
TEST_F(ChartWindows, clampingKeepsLengthAndPlaceWithinLimits) {
    const struct {
        const char* name;
        ChartWindow window;
        ChartTimeframe timeframe;
        ChartWindow expected;
    } cases[] = {
        {"within limits", {at(2024, 3, 1), at(2024, 3, 8)}, ChartTimeframe::daily, {at(2024, 3, 1), at(2024, 3, 8)}},
        {"empty takes the shortest", {at(2024, 3, 1), at(2024, 3, 1)}, ChartTimeframe::weekly,
         {at(2024, 3, 1), at(2024, 3, 8)}},
        {"reversed takes the shortest", {at(2024, 3, 1, 10), at(2024, 3, 1, 9)}, ChartTimeframe::hourly,
         {at(2024, 3, 1, 10), at(2024, 3, 1, 11)}},
        {"too short for yearly", {at(2024, 3, 1), at(2024, 3, 4)}, ChartTimeframe::yearly,
         {at(2024, 3, 1), at(2024, 3, 31)}},
        {"too long for hourly", {at(2024, 1, 1), at(2024, 6, 1)}, ChartTimeframe::hourly,
         {at(2024, 1, 1), at(2024, 2, 20)}},
        {"before 2000 moves forward", {at(1999, 12, 25), at(2000, 1, 4)}, ChartTimeframe::daily,
         {at(2000, 1, 1), at(2000, 1, 11)}},
        {"after 2100 moves back", {at(2099, 12, 30), at(2100, 1, 3)}, ChartTimeframe::daily,
         {at(2099, 12, 28), at(2100, 1, 1)}},
        {"a window longer than the century keeps within it", {at(2050, 1, 1), at(2190, 1, 1)}, ChartTimeframe::yearly,
         {at(2000, 1, 1), at(2100, 1, 1)}},
    };
    for (const auto& c : cases) {
        const ChartWindow clamped = clampWindow(c.window, c.timeframe);
        EXPECT_EQ(clamped.start, c.expected.start) << c.name;
        EXPECT_EQ(clamped.end, c.expected.end) << c.name;
    }
}

// The latest hand is at 23:59 on 10 April, so every preset ends at midnight starting 11 April.
// Each preset steps back a fixed number of 24-hour days and takes the start of the day it lands
// in. last3m's 90 days land at 23:00 on 11 January in winter time, so it starts that day. allTime
// starts on the first hand's day, and custom returns the current window unchanged.
TEST_F(ChartWindows, presetsEndWithTheDayOfTheLatestHand) {
    const HandIndex index =
        HandIndex::build(chartHands({{at(2023, 11, 2, 20), 1}, {at(2024, 4, 10, 23, 59), 1}}));
    const LocalDateTime now = at(2024, 6, 1, 12);
    const ChartWindow current{at(2024, 1, 1), at(2024, 1, 5)};
    const LocalDateTime end = at(2024, 4, 11);
    const struct {
        ChartRangePreset preset;
        ChartWindow expected;
    } cases[] = {
        {ChartRangePreset::today, {at(2024, 4, 10), end}},
        {ChartRangePreset::last1w, {at(2024, 4, 4), end}},
        // 30 × 24 hours before E crosses the start of summer time: 23:00 on 11 March, whose day begins at 00:00.
        {ChartRangePreset::last1m, {at(2024, 3, 11), end}},
        {ChartRangePreset::last3m, {at(2024, 1, 11), end}},
        {ChartRangePreset::last6m, {at(2023, 10, 14), end}},
        {ChartRangePreset::last1y, {at(2023, 4, 12), end}},
        {ChartRangePreset::allTime, {at(2023, 11, 2), end}},
        {ChartRangePreset::custom, current},
    };
    for (const auto& c : cases) {
        const ChartWindow window = presetWindow(c.preset, current, index, now);
        EXPECT_EQ(window.start, c.expected.start) << static_cast<int>(c.preset);
        EXPECT_EQ(window.end, c.expected.end) << static_cast<int>(c.preset);
    }
}

// With no hands, the end is the midnight after now, and allTime falls back to the 365 days before
// it.
TEST_F(ChartWindows, presetsWithoutHandsEndWithToday) {
    const HandIndex none;
    const LocalDateTime now = at(2024, 6, 1, 12);
    EXPECT_EQ(presetWindow(ChartRangePreset::today, {}, none, now), (ChartWindow{at(2024, 6, 1), at(2024, 6, 2)}));
    EXPECT_EQ(presetWindow(ChartRangePreset::allTime, {}, none, now), (ChartWindow{at(2023, 6, 3), at(2024, 6, 2)}));
}

TEST_F(ChartWindows, aCustomRangeCoversWholeDays) {
    // Only the dates matter: two times on one day in either order give that whole day, but a start
    // date after the end date gives no window. The end is one fixed day after the last date, hence
    // 01:00 on 1 April across the spring change.
    EXPECT_EQ(customRangeWindow(at(2024, 3, 5, 14), at(2024, 3, 5, 9)), (ChartWindow{at(2024, 3, 5), at(2024, 3, 6)}));
    EXPECT_EQ(customRangeWindow(at(2024, 3, 30), at(2024, 3, 31)), (ChartWindow{at(2024, 3, 30), at(2024, 4, 1, 1)}));
    EXPECT_FALSE(customRangeWindow(at(2024, 3, 6), at(2024, 3, 4)));
}

TEST_F(ChartWindows, theHandsViewShowsAtMost220Hands) {
    // 600 hands one minute apart from 08:00 on 1 May.
    const HandIndex index = HandIndex::build(handsEvery(at(2024, 5, 1, 8), 600, 1));
    using Range = std::pair<std::size_t, std::size_t>;
    const auto range = [&](const std::optional<ChartWindow>& window) {
        const HandRange hands = handsInWindow(index, *window);
        return Range(hands.first, hands.last);
    };
    // 300 hands: the 220 that end where the window ends.
    const ChartWindow busy{at(2024, 5, 1, 8), at(2024, 5, 1, 13)};
    // The busy window holds hands 0 to 299 (08:00 to 12:59); only the last 220 are kept, giving
    // the end-exclusive range 80 to 300.
    EXPECT_EQ(range(limitToHandsView(index, busy)), Range(80, 300));
    // None: the last 220 of all.
    EXPECT_EQ(range(limitToHandsView(index, {at(2024, 5, 3), at(2024, 5, 4)})), Range(380, 600));
    // One hour holds 60 hands, within the limit, so no replacement window is given.
    EXPECT_FALSE(limitToHandsView(index, {at(2024, 5, 1, 8), at(2024, 5, 1, 9)}));

    const HandIndex few = HandIndex::build(handsEvery(at(2024, 5, 1, 8), 12, 1));
    // With under 220 hands in all and none in the window, the result spans all 12. Its end is one
    // millisecond past the last hand at 08:11, so that hand lies before the end.
    const std::optional<ChartWindow> all = limitToHandsView(few, {at(2024, 4, 1), at(2024, 4, 2)});
    EXPECT_EQ(all->start, at(2024, 5, 1, 8));
    EXPECT_EQ(all->end, LocalDateTime::fromMillis(at(2024, 5, 1, 8, 11).millis() + 1));
    // An empty index gives no window.
    EXPECT_FALSE(limitToHandsView(HandIndex(), {at(2024, 4, 1), at(2024, 4, 2)}));
}

TEST_F(ChartWindows, aWindowOfHandsIsClampedIntoTheIndex) {
    // Five hands 10 minutes apart, from 08:00 to 08:40.
    const HandIndex index = HandIndex::build(handsEvery(at(2024, 5, 1, 8), 5, 10));
    // A range past the fifth hand is clamped to the last hand, at 08:40.
    const ChartWindow last = windowOfHands(index, {9, 3});
    EXPECT_EQ(last.start, at(2024, 5, 1, 8, 40));
    EXPECT_EQ(handsInWindow(index, last).count(), 1u);
    // A range whose two ends are equal still gives a window around exactly that one hand.
    EXPECT_EQ(handsInWindow(index, windowOfHands(index, {1, 1})).first, 1u);
    EXPECT_EQ(handsInWindow(index, windowOfHands(index, {1, 1})).count(), 1u);
}

}  // namespace
}  // namespace feltmark
