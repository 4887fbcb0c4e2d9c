#pragma once

#include "server/http/http_message.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace feltmark::server {

// What a signed upload link allows: one user may put content of this size and SHA-256
// until the expiry (seconds since the epoch).
struct UploadGrant {
    std::int64_t userId = 0;
    std::string sha256;
    std::int64_t size = 0;
    std::int64_t expiresAt = 0;
};

// Upload links carry their grant in the query, signed with HMAC-SHA256 over the user,
// the storage key, the size, the digest and the expiry. They need no other credentials,
// so the desktop can put files with a plain client.
class UploadLinks {
public:
    static constexpr const char* path = "/api/sync/upload";

    UploadLinks(std::string key, std::string baseUrl, std::chrono::seconds lifetime);

    std::string create(std::int64_t userId, const std::string& sha256, std::int64_t size,
                       std::int64_t nowSeconds) const;

    // The grant of a request to the upload path, or the reason it is refused.
    std::variant<UploadGrant, std::string> check(const Request& request, std::int64_t nowSeconds) const;

private:
    std::string signature(const UploadGrant& grant) const;

    std::string key_;
    std::string baseUrl_;
    std::chrono::seconds lifetime_;
};

}  // namespace feltmark::server
