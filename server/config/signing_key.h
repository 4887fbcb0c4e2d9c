#pragma once

#include <filesystem>
#include <string>

namespace feltmark::server {

// Keys derived from the one server secret, one per purpose, so that a value signed for
// one use can never pass as another.
struct SigningKeys {
    std::string accessTokens;
    std::string uploadLinks;
};

// Reads the secret from `keyFile`, or when that is empty from DATA_DIR/signing.key,
// which is generated (32 random bytes, hex, mode 0600) on first start. Every process of
// one deployment must use the same secret. Raises std::runtime_error when it cannot be
// read or is shorter than 32 characters.
SigningKeys loadSigningKeys(const std::filesystem::path& keyFile, const std::filesystem::path& dataDir);

}  // namespace feltmark::server
