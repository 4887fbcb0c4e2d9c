#pragma once

#include "core/ai/analysis_eligibility_policy.h"
#include "core/settings/settings_state.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace feltmark {

// The AI policy as the web service keeps it for the account (GET and POST
// /api/ai/policy): which hands qualify for AI work and the share of analysed hands a
// report wants, so that every desktop of the user applies the same rules.
struct AiPolicyRecord {
    AiEligibilityPolicy eligibility;
    double reportReadyThreshold = 0.65;
    // When the service stored the policy; empty while it holds none and answers with
    // its defaults.
    std::string updatedAt{};

    static AiPolicyRecord fromSettings(const SettingsState& settings);

    bool isStored() const { return !updatedAt.empty(); }
};

// Reads the service's answer key by key; a missing or null key takes its default. None
// when the answer is not an object or a key holds a value of another type, so that a
// malformed answer never overwrites the user's settings.
std::optional<AiPolicyRecord> readAiPolicyRecord(const nlohmann::json& answer);

// The request body that stores the policy; `updated_at` belongs to the service.
nlohmann::json aiPolicyRecordJson(const AiPolicyRecord& record);

// Which settings operations bring the settings to the service's policy; numbers compare
// exactly.
struct AiPolicySettingsChanges {
    bool skipZeroProfit = false;  // setSkipZeroProfitAi
    bool profitRange = false;     // setAiProfitRange
    bool potRange = false;        // setAiPotRange
    bool reportThreshold = false; // setReportCoverageWarnThreshold

    bool operator==(const AiPolicySettingsChanges&) const = default;
};
AiPolicySettingsChanges aiPolicySettingsChanges(const AiPolicyRecord& service, const SettingsState& settings);

}  // namespace feltmark
