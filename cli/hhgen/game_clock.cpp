/*
 * Converts between calendar dates and day counts in order to place local Central European times,
 * apply the summer-time rules of two zones and format header and file-name dates. A header time
 * derives UTC from the local time, then US Eastern time from UTC. Each step is shifted by whether
 * its own zone is in daylight time at that instant.
 */
#include "cli/hhgen/game_clock.h"

#include "cli/hhgen/number_text.h"

namespace feltmark::hhgen {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

struct CivilDate {
    int year;
    int month;
    int day;
};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(int y, int m, int d) {
    // Counting March as the first month puts January and February in the previous year, so the
    // leap day comes at the end of the year; for 1970-01-01 the sum reaches 719468, and
    // subtracting 719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t z) {
    z += 719468;
    // Adding 719468 counts days from 0000-03-01, so 400-year eras of 146097 days split by plain
    // division; the negative branch floors instead of truncating.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400) + (month <= 2), month, day};
}

// Rounds toward negative infinity: floorDiv(-1, 86400) is -1, so one second before the epoch falls
// on the previous day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// 0 for Sunday.
int weekday(std::int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

std::int64_t lastSunday(int year, int month) {
    const std::int64_t last = daysFromCivil(year, month + 1, 1) - 1;
    return last - weekday(last);
}

std::int64_t nthSunday(int year, int month, int n) {
    const std::int64_t first = daysFromCivil(year, month, 1);
    // (7 - weekday(first)) % 7 steps to the first Sunday on or after the 1st, zero days when the
    // 1st is a Sunday.
    return first + (7 - weekday(first)) % 7 + 7 * (n - 1);
}

int yearOf(std::int64_t seconds) { return civilFromDays(floorDiv(seconds, kDay)).year; }

// Summer time runs from 02:00 local on the last Sunday of March to 03:00 local summer
// time on the last Sunday of October; the repeated hour counts as summer time.
bool isCentralSummer(LocalSeconds local) {
    const int year = yearOf(local);
    // Local clocks jump from 02:00 to 03:00, so 03:00 is the first summer-time instant on the
    // local scale.
    const LocalSeconds start = lastSunday(year, 3) * kDay + 3 * kHour;
    const LocalSeconds end = lastSunday(year, 10) * kDay + 3 * kHour;
    return local >= start && local < end;
}

// US Eastern daylight time runs from the second Sunday of March, 07:00 UTC, to the
// first Sunday of November, 06:00 UTC.
bool isEasternDaylight(std::int64_t utc) {
    const int year = yearOf(utc);
    return utc >= nthSunday(year, 3, 2) * kDay + 7 * kHour && utc < nthSunday(year, 11, 1) * kDay + 6 * kHour;
}

// "2024/01/15 9:04:33": the client writes the hour without a leading zero.
void appendDateTime(std::string& out, std::int64_t seconds) {
    const std::int64_t days = floorDiv(seconds, kDay);
    const std::int64_t inDay = seconds - days * kDay;
    const CivilDate date = civilFromDays(days);
    appendNumber(out, date.year, 4);
    out += '/';
    appendNumber(out, date.month, 2);
    out += '/';
    appendNumber(out, date.day, 2);
    out += ' ';
    // Width 1 writes the hour without a leading zero, as in 9:04:33.
    appendNumber(out, inDay / kHour, 1);
    out += ':';
    appendNumber(out, inDay % kHour / 60, 2);
    out += ':';
    appendNumber(out, inDay % 60, 2);
}

}  // namespace

LocalSeconds localSeconds(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, month, day) * kDay + hour * kHour + minute * 60 + second;
}

LocalSeconds skipMissingHour(LocalSeconds local) {
    // The missing hour runs from 02:00 to 03:00 local on the last Sunday of March; 02:30 becomes
    // 03:30.
    const LocalSeconds gap = lastSunday(yearOf(local), 3) * kDay + 2 * kHour;
    return local >= gap && local < gap + kHour ? local + kHour : local;
}

void appendHeaderTime(std::string& out, LocalSeconds local) {
    const bool summer = isCentralSummer(local);
    // Local time minus one hour in winter or two in summer gives UTC; Eastern is UTC minus five
    // hours, or four in daylight time, and that check takes the UTC instant because the US rule is
    // stated in UTC.
    const std::int64_t utc = local - (summer ? 2 : 1) * kHour;
    const std::int64_t eastern = utc - (isEasternDaylight(utc) ? 4 : 5) * kHour;
    appendDateTime(out, local);
    out += summer ? " CEST [" : " CET [";
    appendDateTime(out, eastern);
    out += " ET]";
}

void appendFileDate(std::string& out, LocalSeconds local) {
    const CivilDate date = civilFromDays(floorDiv(local, kDay));
    appendNumber(out, date.year, 4);
    appendNumber(out, date.month, 2);
    appendNumber(out, date.day, 2);
}

}  // namespace feltmark::hhgen
