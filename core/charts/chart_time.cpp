/*
 * Converts between wall-clock times and real instants and finds the calendar boundaries that chart
 * periods start on, using floor division so that times before 1970 still fall in the right hour or
 * day.
 */
#include "core/charts/chart_time.h"


namespace feltmark {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // C++ division truncates toward zero, so one is taken off when the remainder is nonzero and
    // the signs differ: floorDiv(-1, kHourMillis) gives -1, not 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

LocalDateTime addFixed(LocalDateTime time, std::int64_t millis) {
    return LocalDateTime::fromEpochMillis(instantOf(time) + millis);
}

std::int64_t fixedMillisBetween(LocalDateTime from, LocalDateTime to) { return instantOf(to) - instantOf(from); }

LocalDateTime startOfHour(LocalDateTime time) {
    return LocalDateTime::fromMillis(floorDiv(time.millis(), kHourMillis) * kHourMillis);
}

int isoWeekday(LocalDateTime time) {
    // 1970-01-01 was a Thursday.
    const std::int64_t days = floorDiv(time.millis(), kDayMillis);
    // Day 0 gives (0 + 3) % 7 + 1 = 4, Thursday; the added 7 keeps negative days in range, so day
    // -5 gives 6, Saturday.
    return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

LocalDateTime startOfMonth(LocalDateTime time) {
    const LocalDateTime::Parts p = time.parts();
    return LocalDateTime::fromParts(p.year, p.month, 1);
}

LocalDateTime startOfYear(LocalDateTime time) { return LocalDateTime::fromParts(time.parts().year, 1, 1); }

LocalDateTime startOfNextMonth(LocalDateTime time) {
    const LocalDateTime::Parts p = time.parts();
    return LocalDateTime::fromParts(p.year, p.month + 1, 1);
}

LocalDateTime startOfNextYear(LocalDateTime time) { return LocalDateTime::fromParts(time.parts().year + 1, 1, 1); }

std::int64_t LocalInstants::of(LocalDateTime time) {
    const std::int64_t hour = floorDiv(time.millis(), kHourMillis);
    if (hour != hour_) {
        hour_ = hour;
        const LocalDateTime first = LocalDateTime::fromMillis(hour * kHourMillis);
        const LocalDateTime last = LocalDateTime::fromMillis(hour * kHourMillis + kHourMillis - 1);
        // When the hour's first and last milliseconds share one offset, every time in that hour
        // maps with a single subtraction; with an offset of 3,600,000, for example, the instant is
        // the wall time less 3,600,000 ms. Otherwise each time in the hour is looked up in the
        // zone.
        offset_ = first.millis() - instantOf(first);
        hourHasOneOffset_ = last.millis() - instantOf(last) == offset_;
    }
    return hourHasOneOffset_ ? time.millis() - offset_ : instantOf(time);
}

}  // namespace feltmark
