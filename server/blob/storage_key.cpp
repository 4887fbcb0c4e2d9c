/*
 * Builds blob keys from a user id and a hex SHA-256, and recognises exactly that shape, so a key
 * can be mapped onto storage paths without escaping.
 */
#include "server/blob/storage_key.h"

#include "core/crypto/encoding.h"

#include <algorithm>

namespace feltmark::server {

std::string storageKey(std::int64_t userId, std::string_view sha256) {
    // The first two hex digits become a subdirectory: user 42 and digest "ab12…" give
    // "users/42/ab/ab12…".
    return "users/" + std::to_string(userId) + "/" + std::string(sha256.substr(0, 2)) + "/" + std::string(sha256);
}

bool isStorageKey(std::string_view key) {
    constexpr std::string_view prefix = "users/";
    if (key.substr(0, prefix.size()) != prefix) return false;
    key.remove_prefix(prefix.size());
    const std::size_t slash = key.find('/');
    const std::string_view user = key.substr(0, slash);
    // The user id must be 1 to 19 decimal digits with no leading zero, so each id has one spelling
    // and "0" is refused.
    if (slash == std::string_view::npos || user.empty() || user.size() > 19 || user.front() == '0' ||
        !std::all_of(user.begin(), user.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    key.remove_prefix(slash + 1);
    // The remainder must be exactly two characters, a slash and a 64-character lower-case hex
    // digest whose first two characters match that directory.
    if (key.size() != 3 + 64 || key[2] != '/') return false;
    const std::string_view digest = key.substr(3);
    return isLowerHex(digest, 64) && key.substr(0, 2) == digest.substr(0, 2);
}

}  // namespace feltmark::server
