#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feltmark::server {

// The canonical form of an e-mail address (trimmed, lower-cased) when it is a plausible
// address: one "@", a local part of the characters mail systems accept without quoting,
// and a dotted domain name.
std::optional<std::string> normalizeEmail(std::string_view text);

// Why a new password is refused, or none when it is acceptable.
std::optional<std::string> passwordProblem(std::string_view password);

}  // namespace feltmark::server
