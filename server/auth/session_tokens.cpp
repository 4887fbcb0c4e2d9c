/*
 * Issues and rotates sign-in tokens on top of RefreshTokenRepository. start opens a new family,
 * whose random UUID is also the session id. renew continues the family of the token presented.
 * Both go through issue, which stores only the SHA-256 hex of a fresh 32-byte refresh token and
 * signs an access token with the same session id. start, renew and end run their repository calls
 * inside inTransaction, so a renewal's checks and its new token commit together.
 */
#include "server/auth/session_tokens.h"

#include "core/crypto/digest.h"
#include "core/crypto/encoding.h"
#include "core/crypto/random.h"
#include "core/time/local_date_time.h"
#include "core/util/log.h"
#include "server/storage/refresh_token_repository.h"

namespace feltmark::server {
namespace {

std::string tokenHash(const std::string& refreshToken) { return sha256Hex(refreshToken); }

}  // namespace

SessionTokens::SessionTokens(std::string accessKey, std::chrono::seconds accessTtl, std::chrono::seconds refreshTtl)
    : accessKey_(std::move(accessKey)), accessTtl_(accessTtl), refreshTtl_(refreshTtl) {}

TokenPair SessionTokens::start(SqlConnection& db, std::int64_t userId) const {
    const std::int64_t now = epochMillisNow();
    return inTransaction(db, [&] {
        // Each new sign-in first removes this user's expired refresh tokens, so those rows do not
        // pile up.
        RefreshTokenRepository(db).purgeExpired(userId, now);
        return issue(db, userId, randomUuid(), now);
    });
}

std::optional<TokenPair> SessionTokens::renew(SqlConnection& db, const std::string& refreshToken) const {
    const std::int64_t now = epochMillisNow();
    return inTransaction(db, [&]() -> std::optional<TokenPair> {
        RefreshTokenRepository tokens(db);
        const auto record = tokens.findByHash(tokenHash(refreshToken));
        // Unknown, revoked or expired tokens just yield none and revoke nothing.
        if (!record || record->revoked || record->expiresAt <= now) return std::nullopt;
        // A token already marked used, or one that markUsed reports it could not mark, is treated
        // as a replay, and its whole family is revoked.
        if (record->used || !tokens.markUsed(record->id, now)) {
            tokens.revokeFamily(record->familyId, now);
            logLine("security: a spent refresh token was presented again; sign-in of user " +
                    std::to_string(record->userId) + " revoked");
            return std::nullopt;
        }
        tokens.purgeExpired(record->userId, now);
        // The new pair keeps the family id, so the renewed tokens stay the same sign-in.
        return issue(db, record->userId, record->familyId, now);
    });
}

void SessionTokens::end(SqlConnection& db, const std::string& refreshToken) const {
    const std::int64_t now = epochMillisNow();
    inTransaction(db, [&] {
        RefreshTokenRepository tokens(db);
        // The whole family is revoked, not just this token, so every token of the sign-in stops
        // working.
        if (const auto record = tokens.findByHash(tokenHash(refreshToken))) tokens.revokeFamily(record->familyId, now);
    });
}

void SessionTokens::endOtherSessions(SqlConnection& db, std::int64_t userId, const std::string& keepSessionId) const {
    RefreshTokenRepository(db).revokeUserTokens(userId, keepSessionId, epochMillisNow());
}

std::variant<AccessClaims, TokenProblem> SessionTokens::verifyAccess(std::string_view accessToken) const {
    // Milliseconds are truncated to whole seconds to match the iat and exp claims.
    return verifyAccessToken(accessToken, accessKey_, epochMillisNow() / 1000);
}

TokenPair SessionTokens::issue(SqlConnection& db, std::int64_t userId, const std::string& sessionId,
                               std::int64_t nowMs) const {
    const std::string refreshToken = base64UrlEncode(randomBytes(32));
    const auto refreshMs = std::chrono::duration_cast<std::chrono::milliseconds>(refreshTtl_).count();
    RefreshTokenRepository(db).insert(userId, sessionId, tokenHash(refreshToken), nowMs, nowMs + refreshMs);
    const std::int64_t nowSeconds = nowMs / 1000;
    // Expiry is the truncated issue second plus the access TTL. For example, nowMs 1000500 with a
    // 900 s TTL gives iat 1000 and exp 1900.
    const AccessClaims claims{userId, sessionId, nowSeconds, nowSeconds + accessTtl_.count()};
    return {signAccessToken(claims, accessKey_), refreshToken};
}

}  // namespace feltmark::server
