#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace feltmark::server {

// The claims of an access token: the user (`sub`), when it was issued and when it
// expires (seconds since the epoch), and the sign-in it belongs to (`sid`).
struct AccessClaims {
    std::int64_t userId = 0;
    std::string sessionId;
    std::int64_t issuedAt = 0;
    std::int64_t expiresAt = 0;
};

enum class TokenProblem { malformed, badSignature, expired };

// A compact JWT signed with HS256.
std::string signAccessToken(const AccessClaims& claims, std::string_view key);

// Checks structure, algorithm (HS256 only), signature and expiry, in that order.
std::variant<AccessClaims, TokenProblem> verifyAccessToken(std::string_view token, std::string_view key,
                                                           std::int64_t nowSeconds);

}  // namespace feltmark::server
