/*
 * Reads and writes one row of AI policy per user in ai_policies. find returns the defaults without
 * a stamp when the user has no row. save inserts a row, or overwrites every column when the user
 * already has one, so the last save wins.
 */
#include "server/storage/ai_policy_repository.h"

namespace feltmark::server {

AiPolicy AiPolicyRepository::find(std::int64_t userId) {
    const SqlRows rows = db_.query(
        "SELECT skip_zero_profit_hands, profit_range_enabled, profit_min_usd, profit_max_usd, pot_range_enabled, "
        "pot_min_usd, pot_max_usd, report_ready_threshold, updated_at FROM ai_policies WHERE user_id = ?",
        {userId});
    if (rows.empty()) return {};
    const SqlRow& row = rows.front();
    // Columns 0 to 6 fill the eligibility rules in the order they are selected, flags through flag
    // and amounts through real; column 7 is the threshold and column 8 becomes updatedAt.
    return AiPolicy{{row.flag(0), row.flag(1), row.real(2), row.real(3), row.flag(4), row.real(5), row.real(6)},
                    row.real(7),
                    row.integer(8)};
}

void AiPolicyRepository::save(std::int64_t userId, const AiPolicy& policy, std::int64_t now) {
    // The bound values follow the column list one for one, with booleans converted by sqlFlag; now
    // becomes updated_at for both the insert and the update.
    db_.execute(
        "INSERT INTO ai_policies (user_id, skip_zero_profit_hands, profit_range_enabled, profit_min_usd, "
        "profit_max_usd, pot_range_enabled, pot_min_usd, pot_max_usd, report_ready_threshold, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id) DO UPDATE SET "
        "skip_zero_profit_hands = excluded.skip_zero_profit_hands, "
        "profit_range_enabled = excluded.profit_range_enabled, profit_min_usd = excluded.profit_min_usd, "
        "profit_max_usd = excluded.profit_max_usd, pot_range_enabled = excluded.pot_range_enabled, "
        "pot_min_usd = excluded.pot_min_usd, pot_max_usd = excluded.pot_max_usd, "
        "report_ready_threshold = excluded.report_ready_threshold, updated_at = excluded.updated_at",
        {userId, sqlFlag(policy.eligibility.skipZeroProfit), sqlFlag(policy.eligibility.profitRangeEnabled),
         policy.eligibility.profitMinUsd, policy.eligibility.profitMaxUsd, sqlFlag(policy.eligibility.potRangeEnabled),
         policy.eligibility.potMinUsd, policy.eligibility.potMaxUsd, policy.reportReadyThreshold, now});
}

}  // namespace feltmark::server
