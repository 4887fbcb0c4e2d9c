/*
 * Stores refresh tokens by digest and changes their state, one bound statement per method on the
 * shared connection. findByHash turns used_at and revoked_at into flags. markUsed claims a live
 * token at most once, so two renewals racing on the same token cannot both pass it. revokeFamily,
 * revokeUserTokens and purgeExpired sweep rows by family or by user.
 */
#include "server/storage/refresh_token_repository.h"

namespace feltmark::server {

void RefreshTokenRepository::insert(std::int64_t userId, const std::string& familyId, const std::string& tokenHash,
                                    std::int64_t now, std::int64_t expiresAt) {
    db_.execute(
        "INSERT INTO refresh_tokens (user_id, family_id, token_hash, created_at, expires_at) VALUES (?, ?, ?, ?, ?)",
        {userId, familyId, tokenHash, now, expiresAt});
}

std::optional<RefreshTokenRecord> RefreshTokenRepository::findByHash(const std::string& tokenHash) {
    const SqlRows rows = db_.query(
        "SELECT id, user_id, family_id, expires_at, used_at, revoked_at FROM refresh_tokens WHERE token_hash = ?",
        {tokenHash});
    if (rows.empty()) return std::nullopt;
    const SqlRow& row = rows.front();
    // Only whether used_at and revoked_at are set is kept; the times themselves are not read back.
    return RefreshTokenRecord{row.integer(0), row.integer(1), row.text(2), row.integer(3), !row.isNull(4),
                              !row.isNull(5)};
}

bool RefreshTokenRepository::markUsed(std::int64_t id, std::int64_t now) {
    // The IS NULL conditions make the claim atomic: of two updates on the same id, only the first
    // changes a row and returns true; the second changes none and returns false.
    return db_.execute("UPDATE refresh_tokens SET used_at = ? WHERE id = ? AND used_at IS NULL AND revoked_at IS NULL",
                       {now, id}) == 1;
}

void RefreshTokenRepository::revokeFamily(const std::string& familyId, std::int64_t now) {
    // Rows already revoked are skipped, so they keep their first revocation time.
    db_.execute("UPDATE refresh_tokens SET revoked_at = ? WHERE family_id = ? AND revoked_at IS NULL",
                {now, familyId});
}

void RefreshTokenRepository::revokeUserTokens(std::int64_t userId, const std::string& keepFamilyId,
                                              std::int64_t now) {
    // The IS NULL condition keeps the earlier revocation time on rows already revoked.
    db_.execute(
        "UPDATE refresh_tokens SET revoked_at = ? WHERE user_id = ? AND family_id <> ? AND revoked_at IS NULL",
        {now, userId, keepFamilyId});
}

void RefreshTokenRepository::purgeExpired(std::int64_t userId, std::int64_t before) {
    // The comparison is strict, so a token whose expiry equals `before` is kept.
    db_.execute("DELETE FROM refresh_tokens WHERE user_id = ? AND expires_at < ?", {userId, before});
}

}  // namespace feltmark::server
