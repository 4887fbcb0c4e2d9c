/*
 * Checks how candles are built from indexed hands over a local-time window, using the InBerlin
 * fixture whose clock changes the tests rely on. A candle's values are the running profit total
 * counted from the first hand ever, so its open carries over from earlier hands and an empty
 * period sits flat at that total. Calendar periods align to their first day. Daily and hourly
 * periods step by real elapsed time, and the hands detail gives one zero-width candle per hand in
 * the window.
 */
#include "core/charts/candles.h"

#include "tests/core/chart_test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using Candles = InBerlin;

// Builds a fresh index from the hands on each call; the unit defaults to USD and the detail to
// hourly candles.
std::vector<Candle> candlesOf(const std::vector<HandPtr>& hands, ChartTimeframe timeframe, LocalDateTime start,
                              LocalDateTime end, ChartUnit unit = ChartUnit::usd,
                              ChartHourlyDetail detail = ChartHourlyDetail::hourly) {
    return computeCandles(HandIndex::build(hands), timeframe, detail, unit, {start, end});
}

TEST_F(Candles, aWeekWindowFromThursdayStartsItsFirstCandleOnTheMondayBefore) {
    // Monday 4 March 2024 and the Thursday after; the Monday's hand belongs to the first week.
    const auto hands = chartHands({{at(2024, 3, 3, 22), 5},
                                   {at(2024, 3, 4, 10), 2, "A"},
                                   {at(2024, 3, 7, 12), -1, "B"},
                                   {at(2024, 3, 12, 9), 3, "A"}});
    // The week candles start on Monday 4 March although the window opens on Thursday 7 March, and
    // the second week is cut at the window end on 14 March.
    const auto candles = candlesOf(hands, ChartTimeframe::weekly, at(2024, 3, 7), at(2024, 3, 14));
    ASSERT_EQ(candles.size(), 2u);
    EXPECT_EQ(candles[0].start, at(2024, 3, 4));
    EXPECT_EQ(candles[0].end, at(2024, 3, 11));
    EXPECT_EQ(candles[0].hands, 2);
    EXPECT_EQ(candles[0].tables, 2);
    // The open of 5 comes from the hand on 3 March, before the window. +2 reaches the high of 7
    // and -1 closes at 6. The low is the open because no hand dropped below it, and tables counts
    // A and B.
    EXPECT_EQ(candles[0].open, 5);
    EXPECT_EQ(candles[0].high, 7);
    EXPECT_EQ(candles[0].low, 5);
    EXPECT_EQ(candles[0].close, 6);
    EXPECT_EQ(candles[0].firstHandAt, at(2024, 3, 4, 10));
    EXPECT_EQ(candles[0].lastHandAt, at(2024, 3, 7, 12));
    EXPECT_EQ(candles[1].start, at(2024, 3, 11));
    EXPECT_EQ(candles[1].end, at(2024, 3, 14));
    // 6 carried over, plus 3 from the hand on 12 March.
    EXPECT_EQ(candles[1].close, 9);
}

TEST_F(Candles, aDayWithoutHandsIsFlatAtTheRunningTotal) {
    // Day one ends at 4. Day three goes 4 - 6 = -2, then +1 = -1, so its high is its open of 4.
    const auto hands = chartHands({{at(2024, 2, 1, 10), 4}, {at(2024, 2, 3, 10), -6}, {at(2024, 2, 3, 11), 1}});
    const auto candles = candlesOf(hands, ChartTimeframe::daily, at(2024, 2, 1), at(2024, 2, 4));
    ASSERT_EQ(candles.size(), 3u);
    const Candle& empty = candles[1];
    EXPECT_EQ(empty.start, at(2024, 2, 2));
    EXPECT_EQ(empty.end, at(2024, 2, 3));
    EXPECT_EQ(empty.hands, 0);
    EXPECT_EQ(empty.tables, 0);
    EXPECT_EQ(empty.open, 4);
    EXPECT_EQ(empty.high, 4);
    EXPECT_EQ(empty.low, 4);
    EXPECT_EQ(empty.close, 4);
    // An empty candle has no first-hand time.
    EXPECT_FALSE(empty.firstHandAt);
    EXPECT_EQ(candles[2].high, 4);
    EXPECT_EQ(candles[2].low, -2);
    EXPECT_EQ(candles[2].close, -1);
}

// The 2023 hand lies long before the window yet sets the open. In big blinds each hand is divided
// by its own big blind: 10 / 0.5 = 20 opens, and 1 / 0.25 = 4 more closes at 24.
TEST_F(Candles, theRunningTotalCountsFromTheFirstHandEverInEitherUnit) {
    const auto hands = chartHands({{at(2023, 6, 1, 10), 10, "A", 0.5}, {at(2024, 2, 1, 10), 1, "A", 0.25}});
    const auto usd = candlesOf(hands, ChartTimeframe::daily, at(2024, 2, 1), at(2024, 2, 2));
    ASSERT_EQ(usd.size(), 1u);
    EXPECT_EQ(usd[0].open, 10);
    EXPECT_EQ(usd[0].close, 11);
    const auto bb = candlesOf(hands, ChartTimeframe::daily, at(2024, 2, 1), at(2024, 2, 2), ChartUnit::bb);
    EXPECT_EQ(bb[0].open, 20);
    EXPECT_EQ(bb[0].close, 24);
}

TEST_F(Candles, dailyBoundariesMoveByAnHourAfterAClockChange) {
    // 24 real hours from midnight end at 01:00 after summer time starts, at 23:00 after it ends.
    const auto spring = chartHands({{at(2024, 4, 1, 0, 30), 1}, {at(2024, 4, 1, 1, 30), 1}});
    const auto springCandles = candlesOf(spring, ChartTimeframe::daily, at(2024, 3, 30), at(2024, 4, 3));
    ASSERT_EQ(springCandles.size(), 4u);
    EXPECT_EQ(springCandles[1].start, at(2024, 3, 31));
    EXPECT_EQ(springCandles[1].end, at(2024, 4, 1, 1));
    EXPECT_EQ(springCandles[1].hands, 1);
    EXPECT_EQ(springCandles[2].start, at(2024, 4, 1, 1));
    EXPECT_EQ(springCandles[2].hands, 1);
    // The loop ends at the window end's midnight, so the last day is cut an hour short.
    EXPECT_EQ(springCandles[3].end, at(2024, 4, 3));

    const auto autumn = chartHands({{at(2024, 10, 27, 23, 30), 1}});
    // 27 October is 25 hours long, so its candle ends at 23:00 and the 23:30 hand belongs to the
    // next candle.
    const auto autumnCandles = candlesOf(autumn, ChartTimeframe::daily, at(2024, 10, 27), at(2024, 10, 29));
    ASSERT_EQ(autumnCandles.size(), 3u);
    EXPECT_EQ(autumnCandles[0].end, at(2024, 10, 27, 23));
    EXPECT_EQ(autumnCandles[0].hands, 0);
    EXPECT_EQ(autumnCandles[1].start, at(2024, 10, 27, 23));
    EXPECT_EQ(autumnCandles[1].end, at(2024, 10, 28, 23));
    EXPECT_EQ(autumnCandles[1].hands, 1);
    EXPECT_EQ(autumnCandles[2].end, at(2024, 10, 29));
}

TEST_F(Candles, theRepeatedHourGetsTwoHourlyCandles) {
    // 02:00 to 03:00 happens twice on 27 October, so two candles both start at 02:00 local. The
    // 02:30 hand lands in the first of them, and each candle ends where the next begins.
    const auto hands = chartHands({{at(2024, 10, 27, 1, 30), 1}, {at(2024, 10, 27, 2, 30), 1}, {at(2024, 10, 27, 3, 30), 1}});
    const auto candles = candlesOf(hands, ChartTimeframe::hourly, at(2024, 10, 27, 1), at(2024, 10, 27, 4));
    ASSERT_EQ(candles.size(), 4u);
    const int expectedHands[] = {1, 1, 0, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(candles[i].hands, expectedHands[i]) << i;
        EXPECT_EQ(candles[i].end, i + 1 < 4 ? candles[i + 1].start : at(2024, 10, 27, 4)) << i;
    }
    EXPECT_EQ(candles[1].start, at(2024, 10, 27, 2));
    EXPECT_EQ(candles[2].start, at(2024, 10, 27, 2));
}

TEST_F(Candles, calendarPeriodsStartOnTheirFirstDayAndTheLastEndsWithTheWindow) {
    const auto hands = chartHands({{at(2023, 1, 10), 1}, {at(2023, 12, 31, 23), 2}, {at(2024, 2, 29, 12), 4}});
    // The first year candle starts on 1 January 2023, before the 1 June window start, so it counts
    // the January hand and opens at 0. The last candle ends with the window on 1 March 2024 and
    // closes at 1 + 2 + 4 = 7.
    const auto years = candlesOf(hands, ChartTimeframe::yearly, at(2023, 6, 1), at(2024, 3, 1));
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(years[0].start, at(2023, 1, 1));
    EXPECT_EQ(years[0].end, at(2024, 1, 1));
    EXPECT_EQ(years[0].open, 0);
    EXPECT_EQ(years[0].hands, 2);
    EXPECT_EQ(years[1].end, at(2024, 3, 1));
    EXPECT_EQ(years[1].close, 7);

    // 15 January to 10 March yields January, February and March candles; only the 29 February hand
    // falls in February.
    const auto months = candlesOf(hands, ChartTimeframe::monthly, at(2024, 1, 15), at(2024, 3, 10));
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(months[0].start, at(2024, 1, 1));
    EXPECT_EQ(months[1].start, at(2024, 2, 1));
    EXPECT_EQ(months[1].end, at(2024, 3, 1));
    EXPECT_EQ(months[1].hands, 1);
    EXPECT_EQ(months[2].end, at(2024, 3, 10));
}

TEST_F(Candles, hourlyCandlesRunFromTheStartHourToTheEndHour) {
    // Even with no hands there are candles. The start is floored to 10:00 and the end to 13:00,
    // leaving the hours 10, 11 and 12.
    const auto candles = candlesOf({}, ChartTimeframe::hourly, at(2024, 5, 1, 10, 20), at(2024, 5, 1, 13, 40));
    ASSERT_EQ(candles.size(), 3u);
    EXPECT_EQ(candles.front().start, at(2024, 5, 1, 10));
    EXPECT_EQ(candles.back().end, at(2024, 5, 1, 13));
}

TEST_F(Candles, theHandsViewHasOneCandlePerHandOfTheWindow) {
    // Only the 10:00 and 11:00 hands fall within 09:30 to 12:00. A hand candle opens at the total
    // before the hand (3) and closes after it (3 - 2 = 1); its high and low come from those two
    // values.
    const auto hands = chartHands({{at(2024, 5, 1, 9), 3, "Vega"}, {at(2024, 5, 1, 10), -2, ""}, {at(2024, 5, 1, 11), 1}});
    const auto candles = candlesOf(hands, ChartTimeframe::hourly, at(2024, 5, 1, 9, 30), at(2024, 5, 1, 12),
                                   ChartUnit::usd, ChartHourlyDetail::hands);
    ASSERT_EQ(candles.size(), 2u);
    const Candle& hand = candles[0];
    EXPECT_EQ(hand.start, at(2024, 5, 1, 10));
    EXPECT_EQ(hand.end, hand.start);
    EXPECT_EQ(hand.firstHandAt, hand.start);
    EXPECT_EQ(hand.lastHandAt, hand.start);
    EXPECT_EQ(hand.open, 3);
    EXPECT_EQ(hand.close, 1);
    EXPECT_EQ(hand.high, 3);
    EXPECT_EQ(hand.low, 1);
    EXPECT_EQ(hand.hands, 1);
    EXPECT_EQ(hand.tables, 1);
    // Ids follow the hands' order from 1. An explicit empty table name stays empty, while a hand
    // given no table reads as Alcor.
    EXPECT_EQ(hand.handId, "2");
    EXPECT_EQ(hand.tableName, "");
    EXPECT_EQ(candles[1].tableName, "Alcor");
}

// An empty window gives no candles for daily or yearly periods, and a reversed window gives none
// in the hands view.
TEST_F(Candles, nothingForAWindowThatEndsBeforeItStarts) {
    const auto hands = chartHands({{at(2024, 5, 1, 9), 3}});
    for (const ChartTimeframe timeframe : {ChartTimeframe::daily, ChartTimeframe::yearly}) {
        EXPECT_TRUE(candlesOf(hands, timeframe, at(2024, 5, 2), at(2024, 5, 2)).empty());
    }
    EXPECT_TRUE(candlesOf(hands, ChartTimeframe::hourly, at(2024, 5, 2), at(2024, 5, 1), ChartUnit::usd,
                          ChartHourlyDetail::hands)
                    .empty());
}

}  // namespace
}  // namespace feltmark
