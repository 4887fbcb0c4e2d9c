#pragma once

#include "core/charts/chart_options.h"
#include "core/charts/chart_window.h"
#include "core/charts/hand_index.h"
#include "core/models/candle.h"

#include <vector>

namespace feltmark {

// The candles of the window, oldest first: one per period of the timeframe (empty
// periods included), or one per hand in the hands view. Values are running totals
// since the first indexed hand. Nothing when the window's end is not after its start.
std::vector<Candle> computeCandles(const HandIndex& index, ChartTimeframe timeframe, ChartHourlyDetail detail,
                                   ChartUnit unit, const ChartWindow& window);

// One candle per hand of the window.
std::vector<Candle> handCandles(const HandIndex& index, ChartUnit unit, const ChartWindow& window);

// One candle per period of the timeframe over the window. The first period starts at
// the start of the window's first year, month, week (Monday), day or hour.
std::vector<Candle> periodCandles(const HandIndex& index, ChartTimeframe timeframe, ChartUnit unit,
                                  const ChartWindow& window);

}  // namespace feltmark
