/*
 * Checks HandIndex, which merges the hands of several sessions into one time-sorted sequence and
 * answers queries by position. Those queries are hand id, local time and instant, running totals
 * before a position in dollars or big blinds, table numbers and names, lower bounds by time, and
 * distinct table counts over a range. Hands come from the chart test helpers, and local times
 * resolve in the InBerlin fixture's zone.
 */
#include "core/charts/hand_index.h"

#include "core/charts/chart_time.h"

#include "tests/core/chart_test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using HandIndexTest = InBerlin;

TEST_F(HandIndexTest, sortsHandsOfAllSessionsAndLeavesOutHandsWithoutABigBlind) {
    const std::vector<HandPtr> morning =
        chartHands({{at(2024, 5, 2, 9), 2.0, "Vega"}, {at(2024, 5, 2, 11), -1.0, "Vega", 0.0}});
    const std::vector<HandPtr> night = {chartHand({at(2024, 5, 1, 23), -0.5, "Mizar", 0.25}, "n1"),
                                        chartHand({at(2024, 5, 2, 10), 1.5, "", 0.5}, "n2")};
    const std::span<const HandPtr> sessions[] = {morning, night};
    const HandIndex index = HandIndex::build(sessions);

    ASSERT_EQ(index.size(), 3u);
    // Worked totals: n1 loses 0.5 at a 0.25 big blind, which is -2 bb. Hand 1 wins 2.0 and takes
    // the bb sum from -2 to 18, so it counts as 20 bb. n2 wins 1.5 at 0.5, which is 3 bb. The
    // dollar sums before each hand are 0, -0.5 and 1.5.
    const struct {
        const char* id;
        LocalDateTime time;
        double usdBefore;
        double bbBefore;
        int table;
    } expected[] = {
        {"n1", at(2024, 5, 1, 23), 0.0, 0.0, 1},
        {"1", at(2024, 5, 2, 9), -0.5, -2.0, 2},
        {"n2", at(2024, 5, 2, 10), 1.5, 18.0, 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(index.handId(i), expected[i].id);
        EXPECT_EQ(index.time(i), expected[i].time);
        EXPECT_EQ(index.instant(i), instantOf(expected[i].time));
        EXPECT_DOUBLE_EQ(index.prefix(i, ChartUnit::usd), expected[i].usdBefore);
        EXPECT_DOUBLE_EQ(index.prefix(i, ChartUnit::bb), expected[i].bbBefore);
        EXPECT_EQ(index.tableNumber(i), expected[i].table) << i;
    }
    EXPECT_DOUBLE_EQ(index.prefix(3, ChartUnit::usd), 3.0);
    EXPECT_DOUBLE_EQ(index.prefix(3, ChartUnit::bb), 21.0);
    // Table 0 is the empty name, and the named tables Mizar and Vega get 1 and 2.
    EXPECT_EQ(index.tableName(1), "Mizar");
    EXPECT_EQ(index.tableName(2), "Vega");
    // Number 0 and an unknown number such as 7 both give an empty name rather than failing.
    EXPECT_EQ(index.tableName(0), "");
    EXPECT_EQ(index.tableName(7), "");
}

TEST_F(HandIndexTest, handsAtTheSameTimeKeepTheirGivenOrder) {
    // Hands 1, 3 and 4 share 09:00. The sort moves hand 2 ahead and keeps the rest in their given
    // order, so it must be stable.
    const std::vector<HandPtr> hands =
        chartHands({{at(2024, 5, 2, 9), 1}, {at(2024, 5, 2, 8), 1}, {at(2024, 5, 2, 9), 1}, {at(2024, 5, 2, 9), 1}});
    const HandIndex index = HandIndex::build(hands);
    EXPECT_EQ(index.handId(0), "2");
    EXPECT_EQ(index.handId(1), "1");
    EXPECT_EQ(index.handId(2), "3");
    EXPECT_EQ(index.handId(3), "4");
}

TEST_F(HandIndexTest, dollarTotalsStayExactToTheCentOverManyHands) {
    const HandIndex index = HandIndex::build(handsEvery(at(2024, 1, 1), 10'000, 1, 0.1));
    // The check uses EXPECT_EQ, not EXPECT_DOUBLE_EQ, because ten thousand plain double additions
    // of a cent-valued amount would not land exactly on 1000.0.
    EXPECT_EQ(index.prefix(index.size(), ChartUnit::usd), 1000.0);
}

TEST_F(HandIndexTest, lowerBoundsCompareInstants) {
    // On 27 October 2024 central European clocks fall back from 03:00 summer time to 02:00, so
    // local 02:10 happens twice; lowerBound with a local time still orders by each hand's instant.
    const HandIndex index = HandIndex::build(
        chartHands({{at(2024, 10, 27, 1, 50), 1}, {at(2024, 10, 27, 2, 10), 1}, {at(2024, 10, 27, 3, 10), 1}}));
    EXPECT_EQ(index.lowerBound(at(2024, 10, 27, 0)), 0u);
    EXPECT_EQ(index.lowerBound(at(2024, 10, 27, 1, 50)), 0u);
    EXPECT_EQ(index.lowerBound(at(2024, 10, 27, 2)), 1u);
    EXPECT_EQ(index.lowerBound(at(2024, 10, 27, 3)), 2u);
    EXPECT_EQ(index.lowerBound(at(2024, 10, 28)), 3u);
    // 01:00 UTC is the instant of that change. The expected 2 puts the hand at local 02:10 before
    // it, so that ambiguous time resolves to its earlier, summer-time instant.
    EXPECT_EQ(index.lowerBoundInstant(utc(2024, 10, 27, 1, 0), 1), 2u);
}

TEST_F(HandIndexTest, countsDistinctTablesOfAnyRange) {
    const HandIndex index = HandIndex::build(chartHands({{at(2024, 1, 1, 1), 1, "A"},
                                                         {at(2024, 1, 1, 2), 1, "B"},
                                                         {at(2024, 1, 1, 3), 1, "A"},
                                                         {at(2024, 1, 1, 4), 1, ""},
                                                         {at(2024, 1, 1, 5), 1, "C"},
                                                         {at(2024, 1, 1, 6), 1, "B"}}));
    const struct {
        std::size_t first, last;
        int tables;
    } cases[] = {{0, 6, 4}, {2, 6, 4}, {2, 3, 1}, {0, 3, 2}, {3, 3, 0}, {5, 6, 1}, {1, 6, 4}};
    for (const auto& c : cases) EXPECT_EQ(index.distinctTables(c.first, c.last), c.tables) << c.first << ".." << c.last;
}

TEST(HandIndex, emptyIndex) {
    const HandIndex index = HandIndex::build(std::span<const HandPtr>());
    // An index built from no hands has a zero total at position 0 and places every time at
    // position 0.
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.prefix(0, ChartUnit::usd), 0.0);
    EXPECT_EQ(index.lowerBound(at(2024, 1, 1)), 0u);
}

}  // namespace
}  // namespace feltmark
