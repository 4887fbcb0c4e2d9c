/*
 * Converts between wall-clock dates, day counts from 1970, epoch instants in the computer's zone,
 * and ISO 8601 text. LocalDateTime holds plain milliseconds on its own clock: fromParts and parts
 * map calendar fields onto them through daysFromCivil and civilFromDays. fromEpochMillis and
 * toEpochMillis cross to real instants through localtime_r and the zone offset lookup. parseIso
 * reads parts with IsoReader, checks them, and converts any zoned text to local time.
 */
#include "core/time/local_date_time.h"

#include "core/util/errors.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace feltmark {
namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

// Rounds toward negative infinity, unlike plain division: floorDiv(-1, 1000) is -1 where -1 / 1000
// is 0, which keeps instants before 1970 on the right day and second.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

class IsoReader {
public:
    explicit IsoReader(std::string_view text) : text_(text) {}

    bool done() const { return pos_ == text_.size(); }
    char peek() const { return done() ? '\0' : text_[pos_]; }
    bool accept(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    int digits(std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = peek();
            if (c < '0' || c > '9') fail();
            value = value * 10 + (c - '0');
            ++pos_;
        }
        return value;
    }
    // Up to nine fraction digits, returned as milliseconds (truncated).
    int fractionMillis() {
        int millis = 0;
        std::size_t count = 0;
        while (peek() >= '0' && peek() <= '9') {
            // Digits past the third are consumed but ignored, and short fractions are scaled up,
            // e.g. "5" gives 500 and "123456" gives 123.
            if (count < 3) millis = millis * 10 + (peek() - '0');
            ++count;
            ++pos_;
        }
        if (count == 0) fail();
        for (std::size_t i = count; i < 3; ++i) millis *= 10;
        return millis;
    }
    [[noreturn]] void fail() const { throw FormatError("Invalid date format: " + std::string(text_)); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::int64_t utcOffsetMillisAt(std::int64_t instant) {
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(instant, 1000));
    std::tm local{};
    localtime_r(&seconds, &local);
    return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

bool validParts(const LocalDateTime::Parts& p) {
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is range-checked before it indexes the table, so the lookup never reads outside
    // it.
    return p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= kDaysInMonth[p.month - 1] && p.hour >= 0 &&
           p.hour <= 23 && p.minute >= 0 && p.minute <= 59 && p.second >= 0 && p.second <= 59;
}

}  // namespace

std::int64_t daysFromCivil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // The inverse of daysFromCivil: finds the era and year from a March-based day of year, adding
    // one to the year for January and February.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

LocalDateTime LocalDateTime::fromParts(const Parts& p) {
    // Out-of-range parts roll over into the next unit, as the platform's date type does.
    const std::int64_t monthIndex = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1);
    const std::int64_t days = daysFromCivil(static_cast<int>(floorDiv(monthIndex, 12)),
                                            static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1, 1) +
                              (p.day - 1);
    return LocalDateTime(days * kMillisPerDay + ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond);
}

LocalDateTime LocalDateTime::fromParts(int year, int month, int day, int hour, int minute, int second,
                                       int millisecond) {
    return fromParts(Parts{year, month, day, hour, minute, second, millisecond});
}

LocalDateTime::Parts LocalDateTime::parts() const {
    Parts p;
    const std::int64_t days = floorDiv(millis_, kMillisPerDay);
    // Because days is floored, rest always lies in [0, one day), so every field comes out
    // non-negative, even before 1970.
    std::int64_t rest = millis_ - days * kMillisPerDay;
    civilFromDays(days, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    p.second = static_cast<int>(rest % 60);
    rest /= 60;
    p.minute = static_cast<int>(rest % 60);
    p.hour = static_cast<int>(rest / 60);
    return p;
}

LocalDateTime LocalDateTime::fromEpochMillis(std::int64_t epochMillis) {
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(epochMillis, 1000));
    // Since seconds is floored, millis lies in 0..999, e.g. -1 gives seconds -1 and millis 999.
    const int millis = static_cast<int>(epochMillis - static_cast<std::int64_t>(seconds) * 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec, millis);
}

LocalDateTime LocalDateTime::now() { return fromEpochMillis(epochMillisNow()); }

std::int64_t LocalDateTime::toEpochMillis() const {
    // The C library's mktime answers a repeated hour differently depending on earlier
    // calls, so the zone's offset is looked up at instants instead. Zones change their
    // offset at most once within a few days, so the offsets a day either side are the
    // only candidates.
    const std::int64_t wall = millis_;
    const std::int64_t before = utcOffsetMillisAt(wall - kMillisPerDay);
    const std::int64_t after = utcOffsetMillisAt(wall + kMillisPerDay);
    // Equal offsets a day either side mean no change nearby. Otherwise a candidate is kept only if
    // the zone really has that offset at the instant it gives; trying before first picks the
    // earlier instant of a repeated hour.
    if (before == after) return wall - before;
    if (utcOffsetMillisAt(wall - before) == before) return wall - before;
    if (utcOffsetMillisAt(wall - after) == after) return wall - after;
    return wall - before;
}

LocalDateTime LocalDateTime::parseIso(std::string_view text) {
    IsoReader in(text);
    Parts p;
    p.year = in.digits(4);
    if (!in.accept('-')) in.fail();
    p.month = in.digits(2);
    if (!in.accept('-')) in.fail();
    p.day = in.digits(2);
    bool hasZone = false;
    std::int64_t offsetMinutes = 0;
    // Seconds are optional, a fraction is read only after seconds, and a zone only after a time;
    // trailing text or out-of-range parts fail at the end.
    if (in.accept('T') || in.accept(' ')) {
        p.hour = in.digits(2);
        if (!in.accept(':')) in.fail();
        p.minute = in.digits(2);
        if (in.accept(':')) {
            p.second = in.digits(2);
            if (in.accept('.') || in.accept(',')) p.millisecond = in.fractionMillis();
        }
        if (in.accept('Z') || in.accept('z')) {
            hasZone = true;
        } else if (in.peek() == '+' || in.peek() == '-') {
            const int sign = in.peek() == '-' ? -1 : 1;
            in.accept(in.peek());
            const int hours = in.digits(2);
            // The offset's colon is optional, so +0530 and +05:30 both give 330 minutes.
            in.accept(':');
            const int minutes = in.digits(2);
            hasZone = true;
            offsetMinutes = sign * (hours * 60 + minutes);
        }
    }
    if (!in.done() || !validParts(p)) in.fail();
    const LocalDateTime wallClock = fromParts(p);
    if (!hasZone) return wallClock;
    // The wall clock is taken as a UTC instant and the offset is subtracted, e.g. 12:00+02:00
    // gives 10:00 UTC, which fromEpochMillis then turns into local time.
    return fromEpochMillis(wallClock.millis() - offsetMinutes * 60'000);
}

std::string LocalDateTime::toIso() const {
    const Parts p = parts();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.millisecond);
    return buffer;
}

std::string LocalDateTime::dayKey() const {
    const Parts p = parts();
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buffer;
}

LocalDateTime LocalDateTime::startOfDay() const {
    // Flooring takes a time before 1970 back to its own midnight rather than the next one.
    return LocalDateTime(floorDiv(millis_, kMillisPerDay) * kMillisPerDay);
}

std::string isoUtc(std::int64_t epochMillis) {
    // The epoch milliseconds are used directly as a wall clock, which yields the UTC fields
    // without any zone lookup.
    return LocalDateTime::fromMillis(epochMillis).toIso() + "Z";
}

std::int64_t epochMillisNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t epochMicrosNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace feltmark
