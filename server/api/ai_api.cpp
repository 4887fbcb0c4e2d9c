/*
 * HTTP handlers for a caller's AI settings, each first resolving the caller with requireCaller.
 * The policy routes read the caller's stored policy, and on POST merge the request body into it.
 * The config and prompts routes serve the server-wide AI settings from the configuration.
 */
#include "server/api/ai_api.h"

#include "core/ai/ai_policy_record.h"
#include "core/time/local_date_time.h"
#include "server/api/api_support.h"
#include "server/storage/ai_policy_repository.h"

#include <algorithm>

namespace feltmark::server {
namespace {

// The same bounds the desktop settings apply, so both sides mean the same policy.
constexpr double maximumAmountUsd = 1'000'000;

// Given values are held between 0 and 1,000,000, so -5 becomes 0 and 2,000,000 becomes 1,000,000.
double amount(const nlohmann::json& body, const char* key, double current) {
    return std::clamp(readNumber(body, key, current), 0.0, maximumAmountUsd);
}

nlohmann::json policyJson(const AiPolicy& policy) {
    nlohmann::json json = aiPolicyRecordJson({.eligibility = policy.eligibility,
                                              .reportReadyThreshold = policy.reportReadyThreshold});
    // updated_at appears only once the policy has a stored update time.
    if (policy.updatedAt) json["updated_at"] = isoUtc(*policy.updatedAt);
    return json;
}

Response getPolicy(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    auto db = context.db.acquire();
    return jsonResponse(200, policyJson(AiPolicyRepository(*db).find(caller.userId)));
}

// Keys left out keep their stored value; `updated_at` is the server's own and ignored.
Response postPolicy(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    const nlohmann::json body = parseJsonObject(request);
    auto db = context.db.acquire();
    AiPolicyRepository policies(*db);
    const std::int64_t now = epochMillisNow();
    // Reading, merging and saving happen in one transaction, so the saved policy is built from the
    // stored one as read inside it.
    AiPolicy policy = inTransaction(*db, [&] {
        AiPolicy updated = policies.find(caller.userId);
        AiEligibilityPolicy& rules = updated.eligibility;
        rules.skipZeroProfit = readFlag(body, "skip_zero_profit_hands", rules.skipZeroProfit);
        rules.profitRangeEnabled = readFlag(body, "profit_range_enabled", rules.profitRangeEnabled);
        rules.profitMinUsd = amount(body, "profit_min_usd", rules.profitMinUsd);
        rules.profitMaxUsd = amount(body, "profit_max_usd", rules.profitMaxUsd);
        rules.potRangeEnabled = readFlag(body, "pot_range_enabled", rules.potRangeEnabled);
        rules.potMinUsd = amount(body, "pot_min_usd", rules.potMinUsd);
        rules.potMaxUsd = amount(body, "pot_max_usd", rules.potMaxUsd);
        // The threshold is a fraction: 1.5 is stored as 1 and -0.2 as 0.
        updated.reportReadyThreshold =
            std::clamp(readNumber(body, "report_ready_threshold", updated.reportReadyThreshold), 0.0, 1.0);
        policies.save(caller.userId, updated, now);
        // The response carries the same time that was saved, without reading the row back.
        updated.updatedAt = now;
        return updated;
    });
    return jsonResponse(200, policyJson(policy));
}

// Coaching is not offered by this server yet, so `enabled` stays false whatever the
// configuration names.
Response getConfig(ApiContext& context, const Request& request) {
    requireCaller(context, request);
    const AiSettings& ai = context.config.ai;
    // Empty provider or model text is sent as JSON null rather than as an empty string.
    const auto textOrNull = [](const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); };
    return jsonResponse(200, {{"enabled", false},
                              {"provider_order", ai.providerOrder},
                              {"provider", textOrNull(ai.provider)},
                              {"model", textOrNull(ai.model)},
                              {"analysis_prompt_version", ai.analysisPromptVersion}});
}

Response getPrompts(ApiContext& context, const Request& request) {
    requireCaller(context, request);
    // The prompts are copied so that sorting leaves the configuration unchanged. The stable sort
    // keeps equal sort orders in configured order, so two prompts at 3 keep their relative
    // position.
    std::vector<QuickPrompt> prompts = context.config.ai.prompts;
    std::stable_sort(prompts.begin(), prompts.end(),
                     [](const QuickPrompt& a, const QuickPrompt& b) { return a.sortOrder < b.sortOrder; });
    nlohmann::json list = nlohmann::json::array();
    for (const QuickPrompt& prompt : prompts) {
        list.push_back(
            {{"key", prompt.key}, {"title", prompt.title}, {"prompt", prompt.prompt}, {"sort_order", prompt.sortOrder}});
    }
    return jsonResponse(200, list);
}

}  // namespace

// Each handler is bound to the shared context through withContext before it is registered.
void addAiRoutes(Router& router, ApiContext& context) {
    router.add("GET", "/api/ai/policy", withContext(context, getPolicy));
    router.add("POST", "/api/ai/policy", withContext(context, postPolicy));
    router.add("GET", "/api/ai/config", withContext(context, getConfig));
    router.add("GET", "/api/ai/prompts", withContext(context, getPrompts));
}

}  // namespace feltmark::server
