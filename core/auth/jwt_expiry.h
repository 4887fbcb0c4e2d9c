#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace feltmark {

// The `exp` claim of a JWT, in seconds since the epoch, read without checking the
// signature: the desktop only uses it to renew an access token before it runs out. An
// integer is taken as it is, another number truncated, a text parsed as a decimal integer.
// None when the token is not three dot-separated parts, its payload does not decode to a
// JSON object, or `exp` is missing or unreadable.
std::optional<std::int64_t> extractJwtExp(std::string_view token);

// True only when the token's expiry is known and `nowSeconds` plus the margin reaches it.
bool isAccessTokenExpiring(std::string_view token, std::int64_t nowSeconds, std::int64_t marginSeconds = 60);

}  // namespace feltmark
