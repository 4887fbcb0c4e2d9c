#pragma once

#include "core/charts/chart_options.h"
#include "core/charts/chart_state.h"
#include "core/charts/hand_index.h"
#include "core/models/candle.h"
#include "core/time/local_date_time.h"

#include <optional>
#include <string>

// The chart's operations as transitions of its state. Each gives the state with the new
// settings (the candles still those of the old window), or nothing when the operation
// does nothing; the holder publishes that state and then recomputes the candles
// (ChartRecomputer). `index` is the current hand index and `now` the current local time,
// which presets fall back on when there are no hands.
namespace feltmark::chart {

// The new timeframe with its own preset and window; the hourly timeframe always starts
// with one candle per hour.
std::optional<ChartState> setTimeframe(const ChartState& state, ChartTimeframe timeframe, const HandIndex& index,
                                       LocalDateTime now);
std::optional<ChartState> setUnit(const ChartState& state, ChartUnit unit);
std::optional<ChartState> setSource(const ChartState& state, const std::string& source);
// Choosing `custom` again re-applies the current window's limits.
std::optional<ChartState> setRangePreset(const ChartState& state, ChartRangePreset preset, const HandIndex& index,
                                         LocalDateTime now);
// Whole days from `from`'s day to `to`'s day, both included.
std::optional<ChartState> setCustomRange(const ChartState& state, LocalDateTime from, LocalDateTime to);
// Hourly candles: switches to the hourly timeframe, or from the hands view back to one
// candle per hour over the same window.
std::optional<ChartState> enterHourlyView(const ChartState& state, const HandIndex& index, LocalDateTime now);
// One candle per hand, over at most 220 hands.
std::optional<ChartState> enterHandsView(const ChartState& state, const HandIndex& index, LocalDateTime now);
// Moves the window by `fraction` of its length (back when negative); in the hands view by
// at least one hand.
std::optional<ChartState> panByFraction(const ChartState& state, double fraction, const HandIndex& index);
// Scales the window around the point `anchor` (0 … 1) across it; a factor above 1 narrows
// it. Ignored in the hands view.
std::optional<ChartState> zoomByFactor(const ChartState& state, double factor, double anchor,
                                       const HandIndex& index);
// Opens the candle's period at the next finer timeframe; an hour opens as one candle per
// hand. Nothing in the hands view.
std::optional<ChartState> drillDown(const ChartState& state, const Candle& candle);

}  // namespace feltmark::chart
