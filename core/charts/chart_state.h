#pragma once

#include "core/charts/chart_options.h"
#include "core/charts/chart_window.h"
#include "core/models/candle.h"
#include "core/time/local_date_time.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace feltmark {

struct ChartStateChanges;

// What the charts screen shows: the view settings and the candles of the window.
struct ChartState {
    ChartTimeframe timeframe = ChartTimeframe::daily;
    ChartHourlyDetail hourlyDetail = ChartHourlyDetail::hourly;
    ChartUnit unit = ChartUnit::usd;
    // "all" is the only source offered and filters nothing.
    std::string source = "all";
    LocalDateTime windowStart;
    LocalDateTime windowEnd;
    ChartRangePreset rangePreset = ChartRangePreset::last1m;
    std::vector<Candle> candles;
    // Hands in the whole index, not only in the window.
    std::size_t totalHands = 0;
    // The first and last indexed hands inside the window.
    std::optional<LocalDateTime> firstHandAt;
    std::optional<LocalDateTime> lastHandAt;

    // Daily candles over the 30 days before `now`'s day and that day itself.
    static ChartState initial(LocalDateTime now);

    // Hourly timeframe with one candle per hand.
    bool isHandsView() const {
        return timeframe == ChartTimeframe::hourly && hourlyDetail == ChartHourlyDetail::hands;
    }
    ChartWindow window() const { return {windowStart, windowEnd}; }

    ChartState copyWith(const ChartStateChanges& changes) const;

    bool operator==(const ChartState&) const = default;
};

// The fields copyWith changes; an absent field keeps the old value, and the clear flags
// empty the two hand times whatever else is given.
struct ChartStateChanges {
    std::optional<ChartTimeframe> timeframe{};
    std::optional<ChartHourlyDetail> hourlyDetail{};
    std::optional<ChartUnit> unit{};
    std::optional<std::string> source{};
    std::optional<LocalDateTime> windowStart{};
    std::optional<LocalDateTime> windowEnd{};
    std::optional<ChartRangePreset> rangePreset{};
    std::optional<std::vector<Candle>> candles{};
    std::optional<std::size_t> totalHands{};
    std::optional<LocalDateTime> firstHandAt{};
    std::optional<LocalDateTime> lastHandAt{};
    bool clearFirstHandAt = false;
    bool clearLastHandAt = false;
};

}  // namespace feltmark
