#pragma once

#include "core/charts/chart_options.h"
#include "core/charts/hand_index.h"
#include "core/time/local_date_time.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace feltmark {

// The visible span of the chart: from start (inclusive) to end (exclusive).
struct ChartWindow {
    LocalDateTime start;
    LocalDateTime end;

    bool operator==(const ChartWindow&) const = default;
};

// Hands first … last − 1 of the index.
struct HandRange {
    std::size_t first = 0;
    std::size_t last = 0;

    std::size_t count() const { return last - first; }
};

// The most hands the hands view shows at once.
inline constexpr std::size_t kHandsViewLimit = 220;

// Window lengths allowed per timeframe, in real milliseconds.
std::int64_t shortestWindowMillis(ChartTimeframe timeframe);
std::int64_t longestWindowMillis(ChartTimeframe timeframe);

// The window's length kept within the timeframe's limits and the window itself kept
// between 2000-01-01 and 2100-01-01.
ChartWindow clampWindow(const ChartWindow& window, ChartTimeframe timeframe);

// The preset each timeframe starts with.
ChartRangePreset presetForTimeframe(ChartTimeframe timeframe);

// The window a preset stands for: days ending with the day of the latest hand, or with
// `now`'s day when the index is empty. `custom` keeps the current window.
ChartWindow presetWindow(ChartRangePreset preset, const ChartWindow& current, const HandIndex& index, LocalDateTime now);

// From `from`'s day at 00:00 to the end of `to`'s day; nothing when that is empty.
std::optional<ChartWindow> customRangeWindow(LocalDateTime from, LocalDateTime to);

// The hands whose times fall in the window.
HandRange handsInWindow(const HandIndex& index, const ChartWindow& window);

// The window that shows exactly the given hands, after clamping the range into the
// index (at least one hand). The index must not be empty.
ChartWindow windowOfHands(const HandIndex& index, HandRange hands);

// The hands view's limit: a window without hands becomes the last 220 hands, one with
// more than 220 the 220 ending at its end. Nothing when the window may stay as it is
// (or the index is empty).
std::optional<ChartWindow> limitToHandsView(const HandIndex& index, const ChartWindow& window);

}  // namespace feltmark
