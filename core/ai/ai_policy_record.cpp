/*
 * Converts the AI policy between the user's settings, the service's JSON answer and the request
 * body, and reports which settings differ from a policy held by the service. Reading checks each
 * key on its own: a missing or null key falls back to the struct's default, but a value of the
 * wrong type rejects the whole answer. Writing emits the same keys except updated_at. The change
 * report lets settings be updated one operation at a time.
 */
#include "core/ai/ai_policy_record.h"

namespace feltmark {
namespace {

// The value of a key of the expected JSON type, the fallback when the key is missing or
// null, and none for any other type.
template <typename T>
std::optional<T> keyOr(const nlohmann::json& object, const char* key, T fallback,
                       bool (nlohmann::json::*isType)() const noexcept) {
    // One template serves bool, double and string checks by taking the type test as a
    // member-function pointer. For example, with profit_min_usd set to null the result is the
    // fallback, set to "5" it is none, and set to 5 it is 5.0.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return fallback;
    if (!((*found).*isType)()) return std::nullopt;
    return found->get<T>();
}

}  // namespace

// updatedAt stays empty, so a record built from settings reports isStored as false.
AiPolicyRecord AiPolicyRecord::fromSettings(const SettingsState& settings) {
    return AiPolicyRecord{.eligibility = AiEligibilityPolicy::fromSettings(settings),
                          .reportReadyThreshold = settings.reportCoverageWarnThreshold};
}

std::optional<AiPolicyRecord> readAiPolicyRecord(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    // The fallbacks come from a default-constructed record, so a missing key takes the struct
    // default (profit_max_usd 200, report_ready_threshold 0.65), not the user's current setting.
    const AiPolicyRecord defaults;
    const AiEligibilityPolicy& rules = defaults.eligibility;
    const auto flag = [&](const char* key, bool fallback) {
        return keyOr<bool>(answer, key, fallback, &nlohmann::json::is_boolean);
    };
    const auto number = [&](const char* key, double fallback) {
        return keyOr<double>(answer, key, fallback, &nlohmann::json::is_number);
    };
    const auto skip = flag("skip_zero_profit_hands", rules.skipZeroProfit);
    const auto profitEnabled = flag("profit_range_enabled", rules.profitRangeEnabled);
    const auto profitMin = number("profit_min_usd", rules.profitMinUsd);
    const auto profitMax = number("profit_max_usd", rules.profitMaxUsd);
    const auto potEnabled = flag("pot_range_enabled", rules.potRangeEnabled);
    const auto potMin = number("pot_min_usd", rules.potMinUsd);
    const auto potMax = number("pot_max_usd", rules.potMaxUsd);
    const auto threshold = number("report_ready_threshold", defaults.reportReadyThreshold);
    // A missing or null updated_at gives an empty string, which isStored reads as no stored
    // policy.
    const auto updatedAt = keyOr<std::string>(answer, "updated_at", "", &nlohmann::json::is_string);
    // A single wrong-typed key discards the whole answer. Values are not range-checked, so a
    // minimum above its maximum passes through; isEligible accepts the range ends in either order.
    if (!skip || !profitEnabled || !profitMin || !profitMax || !potEnabled || !potMin || !potMax || !threshold ||
        !updatedAt) {
        return std::nullopt;
    }
    return AiPolicyRecord{.eligibility = {.skipZeroProfit = *skip,
                                          .profitRangeEnabled = *profitEnabled,
                                          .profitMinUsd = *profitMin,
                                          .profitMaxUsd = *profitMax,
                                          .potRangeEnabled = *potEnabled,
                                          .potMinUsd = *potMin,
                                          .potMaxUsd = *potMax},
                          .reportReadyThreshold = *threshold,
                          .updatedAt = *updatedAt};
}

// These keys match the ones readAiPolicyRecord reads, so a written record reads back the same
// apart from updatedAt.
nlohmann::json aiPolicyRecordJson(const AiPolicyRecord& record) {
    const AiEligibilityPolicy& rules = record.eligibility;
    return {{"skip_zero_profit_hands", rules.skipZeroProfit},
            {"profit_range_enabled", rules.profitRangeEnabled},
            {"profit_min_usd", rules.profitMinUsd},
            {"profit_max_usd", rules.profitMaxUsd},
            {"pot_range_enabled", rules.potRangeEnabled},
            {"pot_min_usd", rules.potMinUsd},
            {"pot_max_usd", rules.potMaxUsd},
            {"report_ready_threshold", record.reportReadyThreshold}};
}

// Each range flag covers its enabled switch and both of its ends, so a difference in any one of
// the three marks the whole range.
AiPolicySettingsChanges aiPolicySettingsChanges(const AiPolicyRecord& service, const SettingsState& settings) {
    const AiEligibilityPolicy& rules = service.eligibility;
    return {
        .skipZeroProfit = rules.skipZeroProfit != settings.skipZeroProfitAi,
        .profitRange = rules.profitRangeEnabled != settings.aiProfitRangeEnabled ||
                       rules.profitMinUsd != settings.aiProfitRangeMinUsd ||
                       rules.profitMaxUsd != settings.aiProfitRangeMaxUsd,
        .potRange = rules.potRangeEnabled != settings.aiPotRangeEnabled ||
                    rules.potMinUsd != settings.aiPotRangeMinUsd || rules.potMaxUsd != settings.aiPotRangeMaxUsd,
        .reportThreshold = service.reportReadyThreshold != settings.reportCoverageWarnThreshold,
    };
}

}  // namespace feltmark
