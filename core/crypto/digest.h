#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace feltmark {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256, for data that arrives in pieces (file contents, request bodies).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    Sha256Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

Sha256Digest sha256(std::string_view bytes);

// 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// HMAC-SHA256 of data under key, as 32 raw bytes.
std::string hmacSha256(std::string_view key, std::string_view data);

// Compares secrets in time that depends only on their length.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace feltmark
