#pragma once

#include "core/time/local_date_time.h"

#include <optional>
#include <string>

namespace feltmark {

// One period (or one hand) of the hero's running profit, counted from the first hand of
// the whole collection. An empty period is flat at the running total.
struct Candle {
    LocalDateTime start;
    // Exclusive; for a per-hand candle the hand's own time, like start.
    LocalDateTime end;
    std::optional<LocalDateTime> firstHandAt;
    std::optional<LocalDateTime> lastHandAt;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    int hands = 0;
    int tables = 0;
    // Per-hand candles only.
    std::optional<std::string> handId;
    std::optional<std::string> tableName;

    bool operator==(const Candle&) const = default;
};

}  // namespace feltmark
