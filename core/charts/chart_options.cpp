/*
 * Gives the lowercase names of timeframes and units.
 */
#include "core/charts/chart_options.h"

namespace feltmark {

std::string_view chartTimeframeName(ChartTimeframe timeframe) {
    switch (timeframe) {
        case ChartTimeframe::hourly: return "hourly";
        case ChartTimeframe::daily: return "daily";
        case ChartTimeframe::weekly: return "weekly";
        case ChartTimeframe::monthly: return "monthly";
        case ChartTimeframe::yearly: return "yearly";
    }
    // An out-of-range timeframe value falls back to the daily name.
    return "daily";
}

// Any unit other than bb is named usd.
std::string_view chartUnitName(ChartUnit unit) { return unit == ChartUnit::bb ? "bb" : "usd"; }

}  // namespace feltmark
