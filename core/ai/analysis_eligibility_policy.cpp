/*
 * Builds the AI eligibility policy from the settings, applies it to a hand, labels it for display,
 * and hashes it so a policy can key hash containers. isEligible tests zero profit, then the profit
 * range, then the pot range, and the first test that fails rejects the hand.
 */
#include "core/ai/analysis_eligibility_policy.h"

#include "core/ai/amount_text.h"
#include "core/models/hand.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace feltmark {
namespace {

// For example, a value of 50 with ends 200 and 0 is tested against 0..200, so it passes; both ends
// are inclusive.
bool withinEitherOrder(double value, double a, double b) {
    return value >= std::min(a, b) && value <= std::max(a, b);
}

std::string rangeText(double low, double high) {
    return "$" + formatWholeOrAmount2(low) + "-$" + formatWholeOrAmount2(high);
}

}  // namespace

AiEligibilityPolicy AiEligibilityPolicy::fromSettings(const SettingsState& settings) {
    return AiEligibilityPolicy{
        .skipZeroProfit = settings.skipZeroProfitAi,
        .profitRangeEnabled = settings.aiProfitRangeEnabled,
        .profitMinUsd = settings.aiProfitRangeMinUsd,
        .profitMaxUsd = settings.aiProfitRangeMaxUsd,
        .potRangeEnabled = settings.aiPotRangeEnabled,
        .potMinUsd = settings.aiPotRangeMinUsd,
        .potMaxUsd = settings.aiPotRangeMaxUsd,
    };
}

bool AiEligibilityPolicy::isEligible(const ParsedHand& hand) const {
    const double profit = hand.heroProfit();
    // An exact comparison: a hand won or lost by one cent is not skipped.
    if (skipZeroProfit && profit == 0) return false;
    // A loss counts by its size: a profit of -150 with the range 0..200 tests 150 and passes.
    if (profitRangeEnabled && !withinEitherOrder(std::fabs(profit), profitMinUsd, profitMaxUsd)) return false;
    if (potRangeEnabled && !withinEitherOrder(hand.result().totalPot, potMinUsd, potMaxUsd)) return false;
    return true;
}

std::string AiEligibilityPolicy::shortLabel() const {
    std::vector<std::string> parts;
    if (skipZeroProfit) parts.emplace_back("skip $0");
    if (profitRangeEnabled) parts.push_back("abs PnL " + rangeText(profitMinUsd, profitMaxUsd));
    if (potRangeEnabled) parts.push_back("pot " + rangeText(potMinUsd, potMaxUsd));
    // For example, only the profit range set to 2.5..200 gives "abs PnL $2.50-$200".
    if (parts.empty()) return "all hands";
    std::string label = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) label += ", " + parts[i];
    return label;
}

}  // namespace feltmark

// Mixes every field in the manner of Boost's hash_combine, so policies that compare equal field by
// field hash the same.
std::size_t std::hash<feltmark::AiEligibilityPolicy>::operator()(
    const feltmark::AiEligibilityPolicy& policy) const noexcept {
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    for (const bool flag : {policy.skipZeroProfit, policy.profitRangeEnabled, policy.potRangeEnabled}) {
        mix(std::hash<bool>()(flag));
    }
    for (const double amount : {policy.profitMinUsd, policy.profitMaxUsd, policy.potMinUsd, policy.potMaxUsd}) {
        mix(std::hash<double>()(amount));
    }
    return seed;
}
