/*
 * Tests the text helpers (fixed two-decimal formatting, profit strings, amount parsing, line
 * splitting) and LocalDateTime: ISO parsing and formatting, conversion of zoned text to local
 * time, and rollover of out-of-range parts.
 */
#include "core/time/local_date_time.h"
#include "core/util/errors.h"
#include "core/util/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace feltmark {
namespace {

TEST(Text, formatFixed2RoundsHalvesAwayFromZero) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0.00"},        {1.5, "1.50"},     {-2.25, "-2.25"},  {0.125, "0.13"}, {1.125, "1.13"},
                 {-1.125, "-1.13"},  {0.375, "0.38"},   {2.675, "2.67"},   {0.1 + 0.2, "0.30"},
                 {1e-9, "0.00"},     {-1e-9, "-0.00"},  {123456.785, "123456.79"}};
    for (const auto& c : cases) EXPECT_EQ(formatFixed2(c.value), c.text) << c.value;
}

TEST(Text, formatProfitSignRule) {
    EXPECT_EQ(formatProfit(1.5), "+$1.50");
    // Zero counts as non-negative and gets the plus sign. Negatives put the minus after the dollar
    // sign.
    EXPECT_EQ(formatProfit(0), "+$0.00");
    EXPECT_EQ(formatProfit(-2.25), "$-2.25");
}

TEST(Text, parseAmountAcceptsDigitsAndOnePoint) {
    EXPECT_EQ(parseAmount("12"), 12);
    EXPECT_EQ(parseAmount("0.05"), 0.05);
    EXPECT_EQ(parseAmount(".5"), 0.5);
    EXPECT_EQ(parseAmount("5."), 5);
    // Only digits with at most one point are accepted. Exponents, signs, a bare point, empty text
    // and repeated points all throw FormatError.
    for (const char* bad : {"1.2.3", ".", "", "..", "1e5", "-1"}) EXPECT_THROW(parseAmount(bad), FormatError) << bad;
}

TEST(Text, splitTrimmedLinesDropsCarriageReturns) {
    // Expected lines: the trailing carriage returns go, the empty line between b and c is kept,
    // and the final c counts as a line though no newline follows it.
    const auto lines = splitTrimmedLines(" a \r\nb\n\n c\r");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "c");
}

TEST(LocalDateTime, isoRoundTripAndForms) {
    const LocalDateTime t = LocalDateTime::fromParts(2024, 1, 15, 21, 4, 33);
    EXPECT_EQ(t.toIso(), "2024-01-15T21:04:33.000");
    EXPECT_EQ(LocalDateTime::parseIso(t.toIso()), t);
    // A space may replace the T, a date alone means midnight, and extra fraction digits are cut to
    // milliseconds (123456 gives 123).
    EXPECT_EQ(LocalDateTime::parseIso("2024-01-15 21:04:33"), t);
    EXPECT_EQ(LocalDateTime::parseIso("2024-01-15"), t.startOfDay());
    EXPECT_EQ(LocalDateTime::parseIso("2024-01-15T21:04:33.123456").parts().millisecond, 123);
    EXPECT_EQ(t.dayKey(), "2024-01-15");
    for (const char* bad : {"2024-13-01", "2024/01/15", "yesterday", "2024-01-15T25:00:00"}) {
        EXPECT_THROW(LocalDateTime::parseIso(bad), FormatError) << bad;
    }
}

TEST(LocalDateTime, zonedTextIsConvertedToLocalTime) {
    // TZ is pinned so the results do not depend on the machine. Berlin is UTC+1 in January, so
    // 20:04Z is 21:04 local. It is UTC+2 in July, so 20:04+02:00 stays 20:04, and local midnight
    // on 1 July is 22:00 UTC the day before.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(LocalDateTime::parseIso("2024-01-15T20:04:33Z").toIso(), "2024-01-15T21:04:33.000");
    EXPECT_EQ(LocalDateTime::parseIso("2024-07-15T20:04:33+02:00").toIso(), "2024-07-15T20:04:33.000");
    EXPECT_EQ(isoUtc(LocalDateTime::fromParts(2024, 7, 1).toEpochMillis()), "2024-06-30T22:00:00.000Z");
    // EXPECT failures do not return, so the zone is always reset for later tests.
    unsetenv("TZ");
    tzset();
}

TEST(LocalDateTime, outOfRangePartsRollOver) {
    // Month 13 of 2023 becomes January 2024, and 30 February 2024, a leap year, becomes 1 March.
    // The 1969 case shows times before the epoch still give the right year.
    EXPECT_EQ(LocalDateTime::fromParts(2023, 13, 1).toIso(), "2024-01-01T00:00:00.000");
    EXPECT_EQ(LocalDateTime::fromParts(2024, 2, 30).toIso(), "2024-03-01T00:00:00.000");
    EXPECT_EQ(LocalDateTime::fromParts(1969, 12, 31, 23, 59, 59).parts().year, 1969);
}

}  // namespace
}  // namespace feltmark
