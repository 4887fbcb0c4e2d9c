#pragma once

#include "core/time/local_date_time.h"

#include <cstdint>

namespace feltmark {

inline constexpr std::int64_t kHourMillis = 3'600'000;
inline constexpr std::int64_t kDayMillis = 24 * kHourMillis;

// Weeks, days and hours of the chart are fixed durations on the clock of instants, so
// after a daylight-saving change 24 hours from midnight may end at 23:00 or 01:00.
// Years and months follow the calendar of the wall clock. Hand times and window
// boundaries are compared as instants.

// The instant of a wall-clock time in the computer's zone.
inline std::int64_t instantOf(LocalDateTime time) { return time.toEpochMillis(); }

// The local time `millis` milliseconds of real time later (earlier when negative).
LocalDateTime addFixed(LocalDateTime time, std::int64_t millis);
// Real milliseconds from one local time to another.
std::int64_t fixedMillisBetween(LocalDateTime from, LocalDateTime to);

LocalDateTime startOfHour(LocalDateTime time);
// Monday 1 to Sunday 7.
int isoWeekday(LocalDateTime time);
LocalDateTime startOfMonth(LocalDateTime time);
LocalDateTime startOfYear(LocalDateTime time);
LocalDateTime startOfNextMonth(LocalDateTime time);
LocalDateTime startOfNextYear(LocalDateTime time);

// instantOf for many wall-clock times, mostly in time order. The zone's offset is asked
// once per wall-clock hour and reused for the hour's other times, unless the offset
// changes inside that hour; so a million hand times cost a few thousand zone lookups.
class LocalInstants {
public:
    std::int64_t of(LocalDateTime time);

private:
    std::int64_t hour_ = -1;
    bool hourHasOneOffset_ = false;
    std::int64_t offset_ = 0;
};

}  // namespace feltmark
