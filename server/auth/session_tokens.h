#pragma once

#include "server/auth/jwt.h"
#include "server/storage/sql.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace feltmark::server {

struct TokenPair {
    std::string accessToken;
    std::string refreshToken;
};

// Sign-ins: short-lived access tokens (JWT) and single-use refresh tokens. A refresh
// token is kept only as its SHA-256; each renewal spends it and hands out a new pair of
// the same sign-in. Presenting a spent token means a copy is in someone else's hands, so
// the whole sign-in is revoked.
class SessionTokens {
public:
    SessionTokens(std::string accessKey, std::chrono::seconds accessTtl, std::chrono::seconds refreshTtl);

    TokenPair start(SqlConnection& db, std::int64_t userId) const;

    // None for an unknown, expired, revoked or already spent token.
    std::optional<TokenPair> renew(SqlConnection& db, const std::string& refreshToken) const;

    // Ends the sign-in the token belongs to; unknown tokens are ignored.
    void end(SqlConnection& db, const std::string& refreshToken) const;

    // Revokes every other sign-in of the user (after a password change).
    void endOtherSessions(SqlConnection& db, std::int64_t userId, const std::string& keepSessionId) const;

    std::variant<AccessClaims, TokenProblem> verifyAccess(std::string_view accessToken) const;

private:
    TokenPair issue(SqlConnection& db, std::int64_t userId, const std::string& sessionId, std::int64_t nowMs) const;

    std::string accessKey_;
    std::chrono::seconds accessTtl_;
    std::chrono::seconds refreshTtl_;
};

}  // namespace feltmark::server
