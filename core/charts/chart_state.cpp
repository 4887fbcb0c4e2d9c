/*
 * Builds the charts screen's starting state and derives new states from a set of optional changes,
 * leaving the state it is called on untouched.
 */
#include "core/charts/chart_state.h"

#include "core/charts/chart_time.h"

namespace feltmark {

ChartState ChartState::initial(LocalDateTime now) {
    ChartState state;
    const LocalDateTime today = now.startOfDay();
    // The start is 30 days of real time before today's midnight, so across a daylight-saving
    // change it may fall an hour off midnight; the end is 24 real hours after today's midnight.
    state.windowStart = addFixed(today, -30 * kDayMillis);
    state.windowEnd = addFixed(today, kDayMillis);
    return state;
}

ChartState ChartState::copyWith(const ChartStateChanges& changes) const {
    ChartState copy = *this;
    if (changes.timeframe) copy.timeframe = *changes.timeframe;
    if (changes.hourlyDetail) copy.hourlyDetail = *changes.hourlyDetail;
    if (changes.unit) copy.unit = *changes.unit;
    if (changes.source) copy.source = *changes.source;
    if (changes.windowStart) copy.windowStart = *changes.windowStart;
    if (changes.windowEnd) copy.windowEnd = *changes.windowEnd;
    if (changes.rangePreset) copy.rangePreset = *changes.rangePreset;
    if (changes.candles) copy.candles = *changes.candles;
    if (changes.totalHands) copy.totalHands = *changes.totalHands;
    if (changes.firstHandAt) copy.firstHandAt = changes.firstHandAt;
    if (changes.lastHandAt) copy.lastHandAt = changes.lastHandAt;
    // The clear flags run after the assignments, so a clear wins over a hand time given in the
    // same changes.
    if (changes.clearFirstHandAt) copy.firstHandAt.reset();
    if (changes.clearLastHandAt) copy.lastHandAt.reset();
    return copy;
}

}  // namespace feltmark
