#pragma once

#include "server/storage/sql.h"

#include <cstdint>
#include <optional>
#include <string>

namespace feltmark::server {

// Refresh tokens are kept only as digests. Every token belongs to a family: one sign-in
// and the chain of tokens that its renewals produced.
struct RefreshTokenRecord {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::string familyId;
    std::int64_t expiresAt = 0;
    bool used = false;
    bool revoked = false;
};

class RefreshTokenRepository {
public:
    explicit RefreshTokenRepository(SqlConnection& db) : db_(db) {}

    void insert(std::int64_t userId, const std::string& familyId, const std::string& tokenHash, std::int64_t now,
                std::int64_t expiresAt);
    std::optional<RefreshTokenRecord> findByHash(const std::string& tokenHash);

    // Marks a live token used; false when it was used or revoked meanwhile (a concurrent
    // renewal with the same token).
    bool markUsed(std::int64_t id, std::int64_t now);

    void revokeFamily(const std::string& familyId, std::int64_t now);
    // Revokes every live token of the user outside keepFamilyId (all of them when empty).
    void revokeUserTokens(std::int64_t userId, const std::string& keepFamilyId, std::int64_t now);

    // Drops the user's tokens that expired before `before`; they can no longer be presented.
    void purgeExpired(std::int64_t userId, std::int64_t before);

private:
    SqlConnection& db_;
};

}  // namespace feltmark::server
