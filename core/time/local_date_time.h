#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace feltmark {

// A wall-clock date and time without a zone, as written in hand histories.
// Held as milliseconds since 1970-01-01T00:00 on the same wall clock.
class LocalDateTime {
public:
    struct Parts {
        int year = 1970;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
    };

    constexpr LocalDateTime() = default;
    static LocalDateTime fromParts(const Parts& parts);
    static LocalDateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                   int millisecond = 0);
    static constexpr LocalDateTime fromMillis(std::int64_t millis) { return LocalDateTime(millis); }

    // The computer's current local time.
    static LocalDateTime now();
    // The local wall-clock time of an instant (milliseconds since the epoch, UTC).
    static LocalDateTime fromEpochMillis(std::int64_t epochMillis);
    // Reads ISO 8601: a date, optionally "T" or a blank and a time with optional fraction,
    // optionally a zone ("Z" or an offset), which is then converted to local time.
    // Raises FormatError on anything else.
    static LocalDateTime parseIso(std::string_view text);

    constexpr std::int64_t millis() const { return millis_; }
    Parts parts() const;
    // Milliseconds since the epoch of this wall-clock time in the computer's zone. A time
    // that a change to winter time repeats reads as the earlier instant, and one that a
    // change to summer time skips is read on the clock from before the change; the same
    // time always gives the same instant.
    std::int64_t toEpochMillis() const;

    // 2024-01-15T21:04:33.000
    std::string toIso() const;
    // 2024-01-15
    std::string dayKey() const;
    // Midnight at the start of the same day.
    LocalDateTime startOfDay() const;

    constexpr auto operator<=>(const LocalDateTime&) const = default;

private:
    constexpr explicit LocalDateTime(std::int64_t millis) : millis_(millis) {}
    std::int64_t millis_ = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(std::int64_t days, int& year, int& month, int& day);

// ISO 8601 text in UTC with milliseconds and a trailing Z, e.g. 2024-01-15T20:04:33.000Z.
std::string isoUtc(std::int64_t epochMillis);
std::int64_t epochMillisNow();
std::int64_t epochMicrosNow();

}  // namespace feltmark
