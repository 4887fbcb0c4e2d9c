#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace feltmark::server {

// The key of a user's file content: "users/<user id>/<first two hex digits>/<sha256>".
// Content-addressed per user, so the same file uploaded twice is stored once.
std::string storageKey(std::int64_t userId, std::string_view sha256);

// True only for keys of that exact form.
bool isStorageKey(std::string_view key);

}  // namespace feltmark::server
