#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feltmark::server {

// Argon2id cost. The defaults are libsodium's interactive limits; tests lower them.
struct PasswordCost {
    unsigned long long opsLimit;
    std::size_t memLimit;

    static PasswordCost interactive();
};

class PasswordHasher {
public:
    explicit PasswordHasher(PasswordCost cost);

    // The encoded hash (algorithm, cost and salt included).
    std::string hash(std::string_view password) const;
    bool verify(const std::string& encodedHash, std::string_view password) const;
    // True when the hash was made with another cost than the current one.
    bool needsRehash(const std::string& encodedHash) const;
    // Spends the same work as verify() for an unknown account, so that response times do
    // not tell which e-mail addresses have accounts.
    void verifyDecoy(std::string_view password) const;

private:
    PasswordCost cost_;
    std::string decoy_;
};

}  // namespace feltmark::server
