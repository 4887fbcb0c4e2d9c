/*
 * Sizes and places the chart's visible window. It clamps the window's length per timeframe and
 * keeps the window between fixed years, turns range presets and custom dates into windows, and
 * maps between windows and ranges of the hand index. Presets anchor on the latest indexed hand,
 * and the hands view caps a window at kHandsViewLimit hands by rebuilding it from the hands' own
 * times.
 */
#include "core/charts/chart_window.h"

#include "core/charts/chart_time.h"

#include <algorithm>

namespace feltmark {
namespace {

LocalDateTime windowFloor() { return LocalDateTime::fromParts(2000, 1, 1); }
LocalDateTime windowCeiling() { return LocalDateTime::fromParts(2100, 1, 1); }

}  // namespace

std::int64_t shortestWindowMillis(ChartTimeframe timeframe) {
    switch (timeframe) {
        case ChartTimeframe::hourly: return kHourMillis;
        case ChartTimeframe::daily: return kDayMillis;
        case ChartTimeframe::weekly:
        case ChartTimeframe::monthly: return 7 * kDayMillis;
        case ChartTimeframe::yearly: return 30 * kDayMillis;
    }
    return kDayMillis;
}

std::int64_t longestWindowMillis(ChartTimeframe timeframe) {
    // 1200 periods, with a month of 30 days and a year of 365; hourly stops at 50 days.
    switch (timeframe) {
        case ChartTimeframe::hourly: return 50 * kDayMillis;
        case ChartTimeframe::daily: return 1200 * kDayMillis;
        case ChartTimeframe::weekly: return 1200 * 7 * kDayMillis;
        case ChartTimeframe::monthly: return 1200 * 30 * kDayMillis;
        case ChartTimeframe::yearly: return 1200 * 365 * kDayMillis;
    }
    return 1200 * kDayMillis;
}

ChartWindow clampWindow(const ChartWindow& window, ChartTimeframe timeframe) {
    const std::int64_t shortest = shortestWindowMillis(timeframe);
    std::int64_t length = fixedMillisBetween(window.start, window.end);
    // An empty or reversed window takes the timeframe's shortest length before the clamp.
    if (length < 1) length = shortest;
    length = std::clamp(length, shortest, longestWindowMillis(timeframe));
    std::int64_t start = instantOf(window.start);
    std::int64_t end = start + length;
    const std::int64_t floor = instantOf(windowFloor());
    const std::int64_t ceiling = instantOf(windowCeiling());
    // The window is shifted, not cut, to fit between floor and ceiling, so its length is kept.
    // Only a length longer than the whole span, such as 1200 yearly periods, is cut back so that
    // it starts at the floor.
    if (start < floor) {
        start = floor;
        end = start + length;
    }
    if (end > ceiling) {
        end = ceiling;
        start = end - length;
    }
    start = std::max(start, floor);
    if (end <= start) end = start + shortest;
    return {LocalDateTime::fromEpochMillis(start), LocalDateTime::fromEpochMillis(end)};
}

ChartRangePreset presetForTimeframe(ChartTimeframe timeframe) {
    switch (timeframe) {
        case ChartTimeframe::hourly: return ChartRangePreset::today;
        case ChartTimeframe::daily: return ChartRangePreset::last1m;
        case ChartTimeframe::weekly: return ChartRangePreset::last3m;
        case ChartTimeframe::monthly: return ChartRangePreset::last1y;
        case ChartTimeframe::yearly: return ChartRangePreset::allTime;
    }
    return ChartRangePreset::last1m;
}

ChartWindow presetWindow(ChartRangePreset preset, const ChartWindow& current, const HandIndex& index,
                         LocalDateTime now) {
    const LocalDateTime lastDay = index.empty() ? now.startOfDay() : index.time(index.size() - 1).startOfDay();
    // The end is 24 real hours after the latest hand's midnight, so the window includes that whole
    // day; "today" means that day, which need not be now's.
    const LocalDateTime end = addFixed(lastDay, kDayMillis);
    // Steps back whole days from the end and snaps to midnight: for last1m the start is the
    // midnight 30 days before the end, so the window covers the latest day and the 29 days before
    // it.
    const auto daysBack = [&](int days) { return ChartWindow{addFixed(end, -days * kDayMillis).startOfDay(), end}; };
    switch (preset) {
        case ChartRangePreset::today: return {lastDay, end};
        case ChartRangePreset::last1w: return daysBack(7);
        case ChartRangePreset::last1m: return daysBack(30);
        case ChartRangePreset::last3m: return daysBack(90);
        case ChartRangePreset::last6m: return daysBack(180);
        case ChartRangePreset::last1y: return daysBack(365);
        case ChartRangePreset::allTime:
            if (index.empty()) return daysBack(365);
            return {index.time(0).startOfDay(), end};
        case ChartRangePreset::custom: return current;
    }
    return current;
}

std::optional<ChartWindow> customRangeWindow(LocalDateTime from, LocalDateTime to) {
    // Equal days give one whole day; a `to` before `from` gives an end not after the start, and so
    // nothing.
    const ChartWindow window{from.startOfDay(), addFixed(to.startOfDay(), kDayMillis)};
    if (instantOf(window.end) <= instantOf(window.start)) return std::nullopt;
    return window;
}

HandRange handsInWindow(const HandIndex& index, const ChartWindow& window) {
    const std::size_t first = index.lowerBound(window.start);
    // The end search starts at `first`, which skips the hands already passed; the max keeps
    // count() from going negative.
    return {first, std::max(first, index.lowerBoundInstant(instantOf(window.end), first))};
}

ChartWindow windowOfHands(const HandIndex& index, HandRange hands) {
    const std::size_t n = index.size();
    const std::size_t first = std::min(hands.first, n - 1);
    const std::size_t last = std::clamp(hands.last, first + 1, n);
    // The end is one millisecond after the last hand's wall time, because the window's end is
    // exclusive.
    return {index.time(first), LocalDateTime::fromMillis(index.time(last - 1).millis() + 1)};
}

std::optional<ChartWindow> limitToHandsView(const HandIndex& index, const ChartWindow& window) {
    if (index.empty()) return std::nullopt;
    const HandRange shown = handsInWindow(index, window);
    const std::size_t n = index.size();
    if (shown.count() == 0) return windowOfHands(index, {n - std::min(n, kHandsViewLimit), n});
    // Example: 500 hands in the window at indices 1000 to 1499 give shown.last 1500 and the range
    // 1280 to 1499.
    if (shown.count() > kHandsViewLimit) return windowOfHands(index, {shown.last - kHandsViewLimit, shown.last});
    return std::nullopt;
}

}  // namespace feltmark
