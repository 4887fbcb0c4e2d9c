/*
 * Reads a JWT's exp claim without verifying the token. The token is split on dots, the middle part
 * is base64url-decoded and parsed as JSON, and exp becomes whole seconds from an integer, a float
 * or a decimal string. The expiry check compares that value with the current time plus a margin.
 */
#include "core/auth/jwt_expiry.h"

#include "core/crypto/encoding.h"
#include "core/util/text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace feltmark {
namespace {

std::optional<std::int64_t> parseDecimal(std::string_view text) {
    text = trim(text);
    // std::from_chars rejects a leading plus sign, so it is stripped first and "+42" reads as 42.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters such as "12abc" make the whole text unreadable rather than giving 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> truncated(double value) {
    // Beyond this range (and for NaN) there is no whole number of seconds to take.
    constexpr double limit = 9.2e18;
    if (!(std::abs(value) < limit)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value));
}

std::optional<std::int64_t> readExp(const nlohmann::json& exp) {
    if (exp.is_number_integer()) {
        // An unsigned value above the int64 maximum would not fit, so it reads as none.
        if (exp.is_number_unsigned() && exp.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
            return std::nullopt;
        }
        return exp.get<std::int64_t>();
    }
    if (exp.is_number_float()) return truncated(exp.get<double>());
    if (exp.is_string()) return parseDecimal(exp.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> extractJwtExp(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t dot = token.find('.'); dot != std::string_view::npos; dot = token.find('.', start)) {
        parts.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(token.substr(start));
    // "a.b" gives two parts and "a.b.c.d" gives four; both are rejected.
    if (parts.size() != 3) return std::nullopt;

    const std::optional<std::string> payload = base64UrlDecode(parts[1]);
    if (!payload) return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value, which the object check rejects.
    const nlohmann::json claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object()) return std::nullopt;
    const auto exp = claims.find("exp");
    if (exp == claims.end()) return std::nullopt;
    return readExp(*exp);
}

bool isAccessTokenExpiring(std::string_view token, std::int64_t nowSeconds, std::int64_t marginSeconds) {
    const std::optional<std::int64_t> exp = extractJwtExp(token);
    return exp && nowSeconds + marginSeconds >= *exp;
}

}  // namespace feltmark
