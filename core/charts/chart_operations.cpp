/*
 * Implements the chart's state transitions. Each public function copies the state and changes its
 * timeframe, unit, source or window, returning the result only when it differs (ifChanged). Window
 * changes go through withWindow, which also records the preset, and most pass through clampWindow
 * for the timeframe's limits. Panning and zooming work on millisecond lengths, while the hands
 * view pans by hand indices.
 */
#include "core/charts/chart_operations.h"

#include "core/charts/chart_time.h"
#include "core/charts/chart_window.h"

#include <algorithm>
#include <cmath>

namespace feltmark::chart {
namespace {

// An unchanged result becomes nothing, so the holder can skip publishing and recomputing.
std::optional<ChartState> ifChanged(const ChartState& before, ChartState after) {
    if (after == before) return std::nullopt;
    return after;
}

ChartState withWindow(ChartState state, const ChartWindow& window, ChartRangePreset preset) {
    state.windowStart = window.start;
    state.windowEnd = window.end;
    state.rangePreset = preset;
    return state;
}

// A panned window keeps a preset that names a length; "today" and "all time" no longer hold.
bool presetSurvivesPanning(ChartRangePreset preset) {
    switch (preset) {
        case ChartRangePreset::last1w:
        case ChartRangePreset::last1m:
        case ChartRangePreset::last3m:
        case ChartRangePreset::last6m:
        case ChartRangePreset::last1y: return true;
        default: return false;
    }
}

ChartState panHands(const ChartState& state, double fraction, const HandIndex& index) {
    const HandRange shown = handsInWindow(index, state.window());
    const auto n = static_cast<std::int64_t>(index.size());
    const auto first = static_cast<std::int64_t>(shown.first);
    const auto last = static_cast<std::int64_t>(shown.last);
    const std::int64_t count = last - first;
    // The step is the shown hand count times the fraction, rounded: 10 hands at 0.25 give 3, since
    // 2.5 rounds away from zero. A count of 0 is treated as 1.
    std::int64_t step = std::llround(static_cast<double>(std::max<std::int64_t>(count, 1)) * fraction);
    // Tiny fractions still move one hand in their direction; for example, 0.01 on 10 hands steps
    // 1.
    if (step == 0) step = fraction < 0 ? -1 : 1;
    std::int64_t newFirst = first + step;
    std::int64_t newLast = last + step;
    // At the start the range is pinned to the first hands and keeps its size; with 10 hands at 2
    // to 12 and a step of -5, it becomes 0 to 10.
    if (newFirst < 0) {
        newFirst = 0;
        newLast = count;
    } else if (newLast > n) {
        // Past the end the range ends at n and its start moves back by the overshoot, never below
        // 0; with n 100, 90 to 100 stepped 5 stays 90 to 100.
        newFirst = std::max<std::int64_t>(0, newFirst - (newLast - n));
        newLast = n;
    }
    const HandRange hands{static_cast<std::size_t>(newFirst), static_cast<std::size_t>(newLast)};
    return withWindow(state, windowOfHands(index, hands), ChartRangePreset::custom);
}

ChartState panPeriods(const ChartState& state, double fraction) {
    // The shift is the window length times the fraction; a seven-day window panned by 0.5 moves
    // three and a half days.
    const std::int64_t length = fixedMillisBetween(state.windowStart, state.windowEnd);
    const std::int64_t shift = std::llround(static_cast<double>(length) * fraction);
    const ChartWindow moved{addFixed(state.windowStart, shift), addFixed(state.windowEnd, shift)};
    const ChartRangePreset preset =
        presetSurvivesPanning(state.rangePreset) ? state.rangePreset : ChartRangePreset::custom;
    return withWindow(state, clampWindow(moved, state.timeframe), preset);
}

}  // namespace

std::optional<ChartState> setTimeframe(const ChartState& state, ChartTimeframe timeframe, const HandIndex& index,
                                       LocalDateTime now) {
    if (timeframe == state.timeframe) return std::nullopt;
    ChartState next = state;
    next.timeframe = timeframe;
    // Switching to hourly resets to hourly candles, not the hands view.
    if (timeframe == ChartTimeframe::hourly) next.hourlyDetail = ChartHourlyDetail::hourly;
    const ChartRangePreset preset = presetForTimeframe(timeframe);
    // The preset's window is built from the old window, then clamped for the new timeframe.
    const ChartWindow window = presetWindow(preset, state.window(), index, now);
    return withWindow(next, clampWindow(window, timeframe), preset);
}

std::optional<ChartState> setUnit(const ChartState& state, ChartUnit unit) {
    if (unit == state.unit) return std::nullopt;
    return state.copyWith({.unit = unit});
}

std::optional<ChartState> setSource(const ChartState& state, const std::string& source) {
    if (source == state.source) return std::nullopt;
    return state.copyWith({.source = source});
}

std::optional<ChartState> setRangePreset(const ChartState& state, ChartRangePreset preset, const HandIndex& index,
                                         LocalDateTime now) {
    // Reselecting custom is not skipped, so the current window passes through clampWindow again.
    if (preset == state.rangePreset && preset != ChartRangePreset::custom) return std::nullopt;
    const ChartWindow window = presetWindow(preset, state.window(), index, now);
    return ifChanged(state, withWindow(state, clampWindow(window, state.timeframe), preset));
}

std::optional<ChartState> setCustomRange(const ChartState& state, LocalDateTime from, LocalDateTime to) {
    const std::optional<ChartWindow> window = customRangeWindow(from, to);
    // When customRangeWindow gives no window, the state is left unchanged.
    if (!window) return std::nullopt;
    return ifChanged(state, withWindow(state, clampWindow(*window, state.timeframe), ChartRangePreset::custom));
}

std::optional<ChartState> enterHourlyView(const ChartState& state, const HandIndex& index, LocalDateTime now) {
    if (state.timeframe != ChartTimeframe::hourly) return setTimeframe(state, ChartTimeframe::hourly, index, now);
    if (state.hourlyDetail != ChartHourlyDetail::hands) return std::nullopt;
    // Already hourly in the hands view: the window stays but is marked custom.
    return state.copyWith({.hourlyDetail = ChartHourlyDetail::hourly, .rangePreset = ChartRangePreset::custom});
}

std::optional<ChartState> enterHandsView(const ChartState& state, const HandIndex& index, LocalDateTime now) {
    ChartState next = state;
    // setTimeframe returns a state here because the timeframe differs.
    if (next.timeframe != ChartTimeframe::hourly) next = *setTimeframe(next, ChartTimeframe::hourly, index, now);
    if (next.hourlyDetail != ChartHourlyDetail::hands) {
        next.hourlyDetail = ChartHourlyDetail::hands;
        next.rangePreset = ChartRangePreset::custom;
    }
    // A window from limitToHandsView replaces the current one; when it gives nothing, the window
    // stays as it is.
    if (const std::optional<ChartWindow> limited = limitToHandsView(index, next.window())) {
        next = withWindow(next, *limited, ChartRangePreset::custom);
    }
    return ifChanged(state, next);
}

std::optional<ChartState> panByFraction(const ChartState& state, double fraction, const HandIndex& index) {
    // An empty index, a non-finite fraction or one under a millionth in size does nothing.
    if (index.empty() || !std::isfinite(fraction) || std::abs(fraction) < 0.000001) return std::nullopt;
    if (state.isHandsView()) return ifChanged(state, panHands(state, fraction, index));
    return ifChanged(state, panPeriods(state, fraction));
}

std::optional<ChartState> zoomByFactor(const ChartState& state, double factor, double anchor,
                                       const HandIndex& index) {
    if (index.empty() || !std::isfinite(factor) || !std::isfinite(anchor) || state.isHandsView()) {
        return std::nullopt;
    }
    factor = std::clamp(factor, 0.2, 5.0);
    anchor = std::clamp(anchor, 0.0, 1.0);
    const std::int64_t start = instantOf(state.windowStart);
    const std::int64_t length = instantOf(state.windowEnd) - start;
    if (length <= 0) return std::nullopt;
    // The pivot keeps its relative place: a 10-hour window zoomed by 2 at anchor 0.5 becomes hours
    // 2.5 to 7.5, unless the length limits for the timeframe apply.
    const std::int64_t pivot = start + std::llround(static_cast<double>(length) * anchor);
    const std::int64_t newLength = std::clamp<std::int64_t>(std::llround(static_cast<double>(length) / factor),
                                                            shortestWindowMillis(state.timeframe),
                                                            longestWindowMillis(state.timeframe));
    const std::int64_t newStart = pivot - std::llround(static_cast<double>(newLength) * anchor);
    const ChartWindow zoomed{LocalDateTime::fromEpochMillis(newStart),
                             LocalDateTime::fromEpochMillis(newStart + newLength)};
    return ifChanged(state, withWindow(state, clampWindow(zoomed, state.timeframe), ChartRangePreset::custom));
}

std::optional<ChartState> drillDown(const ChartState& state, const Candle& candle) {
    ChartState next = state;
    ChartWindow window;
    switch (state.timeframe) {
        case ChartTimeframe::yearly:
            next.timeframe = ChartTimeframe::monthly;
            window = {startOfYear(candle.start), startOfNextYear(candle.start)};
            break;
        case ChartTimeframe::monthly:
            next.timeframe = ChartTimeframe::weekly;
            // Monthly and weekly candles open from the start of their first day to the start of
            // their end's day.
            window = {candle.start.startOfDay(), candle.end.startOfDay()};
            break;
        case ChartTimeframe::weekly:
            next.timeframe = ChartTimeframe::daily;
            window = {candle.start.startOfDay(), candle.end.startOfDay()};
            break;
        case ChartTimeframe::daily:
            next.timeframe = ChartTimeframe::hourly;
            next.hourlyDetail = ChartHourlyDetail::hourly;
            // A day opens as one day's worth of fixed milliseconds from the start of the candle's
            // day.
            window = {candle.start.startOfDay(), addFixed(candle.start.startOfDay(), kDayMillis)};
            break;
        case ChartTimeframe::hourly:
            // The hands view has no finer level.
            if (state.hourlyDetail == ChartHourlyDetail::hands) return std::nullopt;
            next.hourlyDetail = ChartHourlyDetail::hands;
            window = {candle.start, candle.end};
            break;
    }
    return ifChanged(state, withWindow(next, window, ChartRangePreset::custom));
}

}  // namespace feltmark::chart
