#pragma once

#include <cstdint>

namespace feltmark {

// Length of one candle.
enum class ChartTimeframe : std::uint8_t { hourly, daily, weekly, monthly, yearly };

// Only matters for the hourly timeframe: one candle per hour, or one per hand (the hands view).
enum class ChartHourlyDetail : std::uint8_t { hourly, hands };

// Profit in dollars, or in big blinds of each hand's own stakes.
enum class ChartUnit : std::uint8_t { usd, bb };

// How the visible window was chosen.
enum class ChartRangePreset : std::uint8_t { today, last1w, last1m, last3m, last6m, last1y, allTime, custom };

}  // namespace feltmark
