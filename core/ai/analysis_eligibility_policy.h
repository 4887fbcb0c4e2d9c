#pragma once

#include "core/settings/settings_state.h"

#include <cstddef>
#include <functional>
#include <string>

namespace feltmark {

class ParsedHand;

// Which hands qualify for automatic AI work (automatic analysis, backfill runs, report
// readiness). The defaults are those of the settings.
struct AiEligibilityPolicy {
    bool skipZeroProfit = true;
    bool profitRangeEnabled = false;
    double profitMinUsd = 0;
    double profitMaxUsd = 200;
    bool potRangeEnabled = false;
    double potMinUsd = 0;
    double potMaxUsd = 1000;

    static AiEligibilityPolicy fromSettings(const SettingsState& settings);

    // Range ends are taken in either order and are inclusive; the profit range applies
    // to the absolute profit, the pot range to the pot as it is.
    bool isEligible(const ParsedHand& hand) const;

    // "skip $0, abs PnL $0-$200, pot $2.50-$1000", or "all hands" when nothing filters.
    std::string shortLabel() const;

    bool operator==(const AiEligibilityPolicy&) const = default;
};

}  // namespace feltmark

template <>
struct std::hash<feltmark::AiEligibilityPolicy> {
    std::size_t operator()(const feltmark::AiEligibilityPolicy& policy) const noexcept;
};
