#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feltmark {

// Lower-case hexadecimal, two digits per byte.
std::string toHex(std::string_view bytes);

// True for exactly `length` lower-case hexadecimal digits.
bool isLowerHex(std::string_view text, std::size_t length);

// Base64 with the URL-safe alphabet and no padding (RFC 4648 section 5), as JWTs use it.
std::string base64UrlEncode(std::string_view bytes);

// Accepts the URL-safe alphabet with or without padding; none for anything else.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace feltmark
