#pragma once

#include "core/ai/analysis_eligibility_policy.h"
#include "server/storage/sql.h"

#include <cstdint>
#include <optional>

namespace feltmark::server {

// Which hands qualify for automatic AI work, kept per user so that every desktop of the
// user applies the same rules. Defaults are those a desktop starts with.
struct AiPolicy {
    AiEligibilityPolicy eligibility;
    double reportReadyThreshold = 0.65;
    std::optional<std::int64_t> updatedAt;  // none until the user first stores a policy
};

class AiPolicyRepository {
public:
    explicit AiPolicyRepository(SqlConnection& db) : db_(db) {}

    // The stored policy, or the defaults without `updatedAt`.
    AiPolicy find(std::int64_t userId);
    void save(std::int64_t userId, const AiPolicy& policy, std::int64_t now);

private:
    SqlConnection& db_;
};

}  // namespace feltmark::server
