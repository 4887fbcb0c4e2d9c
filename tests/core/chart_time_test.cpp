/*
 * Checks the chart time helpers under InBerlin. It covers fixed-length steps across clock changes,
 * how repeated and skipped local hours map to instants, a cached converter that must match single
 * conversions, and calendar starts.
 */
#include "core/charts/chart_time.h"

#include "tests/core/chart_test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using ChartTime = InBerlin;

// 24 fixed hours from midnight on 31 March, a 23-hour day, reach 01:00 on 1 April; from 27
// October, a 25-hour day, they reach 23:00 that day.
TEST_F(ChartTime, fixedDaysEndAtAnotherHourAfterAClockChange) {
    const struct {
        LocalDateTime from;
        std::int64_t millis;
        LocalDateTime expected;
    } cases[] = {
        {at(2024, 3, 30), kDayMillis, at(2024, 3, 31)},
        {at(2024, 3, 31), kDayMillis, at(2024, 4, 1, 1)},
        {at(2024, 10, 27), kDayMillis, at(2024, 10, 27, 23)},
        {at(2024, 4, 1), -7 * kDayMillis, at(2024, 3, 24, 23)},
        {at(2024, 10, 27, 1, 30), kHourMillis, at(2024, 10, 27, 2, 30)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addFixed(c.from, c.millis), c.expected) << c.from.toIso();
        // Each step must also measure back to the same length.
        EXPECT_EQ(fixedMillisBetween(c.from, c.expected), c.millis) << c.from.toIso();
    }
    EXPECT_EQ(fixedMillisBetween(at(2024, 10, 27), at(2024, 10, 28)), 25 * kHourMillis);
}

TEST_F(ChartTime, aRepeatedHourAlwaysReadsAsItsEarlierInstant) {
    // The C library's answer for these times depends on what it was asked before.
    (void)at(2024, 12, 1).toEpochMillis();
    // 02:30 on 27 October comes twice; the summer-time one, at UTC+2, is 00:30 UTC, whatever was
    // converted just before.
    EXPECT_EQ(instantOf(at(2024, 10, 27, 2, 30)), utc(2024, 10, 27, 0, 30));
    (void)at(2024, 7, 1).toEpochMillis();
    EXPECT_EQ(instantOf(at(2024, 10, 27, 2, 30)), utc(2024, 10, 27, 0, 30));
    EXPECT_EQ(instantOf(at(2024, 10, 27, 3, 0)), utc(2024, 10, 27, 2, 0));
}

TEST_F(ChartTime, aSkippedHourReadsOnTheClockFromBeforeTheChange) {
    // 02:30 on 31 March never appears on the clock; read with the winter offset of UTC+1, it is
    // 01:30 UTC.
    EXPECT_EQ(instantOf(at(2024, 3, 31, 2, 30)), utc(2024, 3, 31, 1, 30));
    EXPECT_EQ(instantOf(at(2024, 3, 31, 1, 59)), utc(2024, 3, 31, 0, 59));
    EXPECT_EQ(instantOf(at(2024, 3, 31, 3, 0)), utc(2024, 3, 31, 1, 0));
}

TEST_F(ChartTime, cachedInstantsAgreeWithSingleConversionsAroundClockChanges) {
    for (const LocalDateTime day : {at(2024, 3, 31), at(2024, 10, 27)}) {
        LocalInstants instants;
        // Steps of 7 minutes plus 123 ms sample uneven times from two hours before each change day
        // to two hours after it.
        for (int minute = -120; minute < 26 * 60; minute += 7) {
            const LocalDateTime time = LocalDateTime::fromMillis(day.millis() + minute * 60'000LL + 123);
            ASSERT_EQ(instants.of(time), instantOf(time)) << time.toIso();
        }
    }
}

TEST_F(ChartTime, calendarStarts) {
    const LocalDateTime t = at(2024, 3, 7, 15, 42, 10);
    EXPECT_EQ(isoWeekday(t), 4);
    EXPECT_EQ(isoWeekday(at(2024, 3, 4)), 1);
    EXPECT_EQ(isoWeekday(at(2024, 3, 10, 23, 59)), 7);
    // The weekday comes from the date alone, including dates before 1970.
    EXPECT_EQ(isoWeekday(at(1969, 12, 29)), 1);
    EXPECT_EQ(startOfHour(t), at(2024, 3, 7, 15));
    EXPECT_EQ(startOfMonth(t), at(2024, 3, 1));
    EXPECT_EQ(startOfYear(t), at(2024, 1, 1));
    EXPECT_EQ(startOfNextMonth(at(2024, 12, 9)), at(2025, 1, 1));
    EXPECT_EQ(startOfNextYear(t), at(2025, 1, 1));
}

}  // namespace
}  // namespace feltmark
