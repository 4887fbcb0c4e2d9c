/*
 * Builds and checks HS256 JSON Web Tokens for access claims. signAccessToken joins a fixed header
 * and a payload of sub (a decimal string), sid, iat and exp, then appends the base64url
 * HMAC-SHA256 of "header.payload". verifyAccessToken accepts exactly three dot-separated parts and
 * a header whose alg is HS256. It compares the signature in constant time before it decodes the
 * payload, then reads the claims and tests exp against the caller's clock in seconds.
 */
#include "server/auth/jwt.h"

#include "core/crypto/digest.h"
#include "core/crypto/encoding.h"

#include <nlohmann/json.hpp>

namespace feltmark::server {
namespace {

const std::string& encodedHeader() {
    // The header never changes, so it is encoded once and reused for every token.
    static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}

std::optional<nlohmann::json> decodeObject(std::string_view part) {
    const auto bytes = base64UrlDecode(part);
    if (!bytes) return std::nullopt;
    // Parsing with exceptions off yields a discarded value for bad JSON, and that value fails the
    // is_object test.
    nlohmann::json value = nlohmann::json::parse(*bytes, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

}  // namespace

std::string signAccessToken(const AccessClaims& claims, std::string_view key) {
    const nlohmann::json payload = {{"sub", std::to_string(claims.userId)},
                                    {"sid", claims.sessionId},
                                    {"iat", claims.issuedAt},
                                    {"exp", claims.expiresAt}};
    std::string token = encodedHeader() + "." + base64UrlEncode(payload.dump());
    const std::string signature = base64UrlEncode(hmacSha256(key, token));
    return token + "." + signature;
}

std::variant<AccessClaims, TokenProblem> verifyAccessToken(std::string_view token, std::string_view key,
                                                           std::int64_t nowSeconds) {
    const std::size_t first = token.find('.');
    // When there is no first dot, npos carries through, so the next check refuses the token.
    const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    // There must be exactly two dots; a third one makes the token malformed.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return TokenProblem::malformed;
    }
    const auto header = decodeObject(token.substr(0, first));
    // A header naming any other algorithm is refused before the signature is looked at.
    if (!header || header->value("alg", "") != "HS256") return TokenProblem::malformed;

    const auto signature = base64UrlDecode(token.substr(second + 1));
    // The MAC covers the first two parts exactly as received, so any change to their encoding
    // breaks the signature.
    if (!signature || !constantTimeEquals(*signature, hmacSha256(key, token.substr(0, second)))) {
        return TokenProblem::badSignature;
    }

    // The payload is decoded only after the signature matched.
    const auto payload = decodeObject(token.substr(first + 1, second - first - 1));
    if (!payload) return TokenProblem::malformed;
    const auto sub = payload->find("sub");
    const auto sid = payload->find("sid");
    const auto iat = payload->find("iat");
    const auto exp = payload->find("exp");
    if (sub == payload->end() || !sub->is_string() || sid == payload->end() || !sid->is_string() ||
        iat == payload->end() || !iat->is_number_integer() || exp == payload->end() || !exp->is_number_integer()) {
        return TokenProblem::malformed;
    }
    AccessClaims claims;
    const std::string& subject = sub->get_ref<const std::string&>();
    try {
        std::size_t used = 0;
        // The used-length check refuses trailing text, such as "12x". Values that are out of range
        // throw, and the catch below turns that into malformed.
        claims.userId = std::stoll(subject, &used);
        if (used != subject.size()) return TokenProblem::malformed;
    } catch (const std::exception&) {
        return TokenProblem::malformed;
    }
    claims.sessionId = sid->get<std::string>();
    claims.issuedAt = iat->get<std::int64_t>();
    claims.expiresAt = exp->get<std::int64_t>();
    // A token whose exp equals the current second already counts as expired.
    if (claims.expiresAt <= nowSeconds) return TokenProblem::expired;
    return claims;
}

}  // namespace feltmark::server
