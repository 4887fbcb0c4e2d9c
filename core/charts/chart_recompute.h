#pragma once

#include "core/charts/chart_options.h"
#include "core/charts/chart_state.h"
#include "core/charts/hand_index.h"
#include "core/models/hand.h"
#include "core/time/local_date_time.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace feltmark {

// The hands of every loaded session, with the key the hand index is rebuilt on.
struct ChartHands {
    HandSourceKey key;
    std::vector<std::span<const HandPtr>> sessions;

    // `identity` is the session list's address; the hands are viewed, not copied, so
    // they must outlive this value.
    static ChartHands of(const void* identity, std::vector<std::span<const HandPtr>> sessions);
};

// Everything the candles depend on; a recompute with an unchanged signature does nothing.
struct ChartSignature {
    const void* identity = nullptr;
    std::size_t length = 0;
    ChartTimeframe timeframe = ChartTimeframe::daily;
    ChartHourlyDetail hourlyDetail = ChartHourlyDetail::hourly;
    ChartUnit unit = ChartUnit::usd;
    LocalDateTime windowStart;
    LocalDateTime windowEnd;
    std::string source;

    bool operator==(const ChartSignature&) const = default;
};

ChartSignature chartSignature(const ChartState& state, const HandSourceKey& hands);

// Keeps the hand index and the signature of the last recompute between calls, and turns
// a state into the state with the candles of its window. Runs after every chart
// operation, on every change of the session list and once at the start.
class ChartRecomputer {
public:
    // The state to publish, or nothing when its inputs have not changed since the last
    // run. The index is rebuilt only when the hands' key changed; in the hands view the
    // window is first limited to 220 hands.
    std::optional<ChartState> recompute(const ChartState& state, const ChartHands& hands);

    const HandIndex& index() const { return index_; }

private:
    HandIndex index_;
    std::optional<HandSourceKey> indexKey_;
    std::optional<ChartSignature> lastSignature_;
};

}  // namespace feltmark
