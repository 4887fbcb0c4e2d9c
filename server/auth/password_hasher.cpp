/*
 * Wraps libsodium's Argon2id string hashing at one configured cost. The constructor initialises
 * libsodium, refuses costs below the library's minimum, and hashes a decoy once, so that
 * verifyDecoy can run a full verification for unknown accounts.
 */
#include "server/auth/password_hasher.h"

#include <sodium.h>

#include <stdexcept>

namespace feltmark::server {

PasswordCost PasswordCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::PasswordHasher(PasswordCost cost) : cost_(cost) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    if (cost.opsLimit < crypto_pwhash_OPSLIMIT_MIN || cost.memLimit < crypto_pwhash_MEMLIMIT_MIN) {
        throw std::invalid_argument("password hashing cost below argon2id's minimum");
    }
    decoy_ = hash("decoy password, never accepted");
}

std::string PasswordHasher::hash(std::string_view password) const {
    // crypto_pwhash_STRBYTES includes the terminating NUL, so out can be returned as a C string.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost_.opsLimit, cost_.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return out;
}

bool PasswordHasher::verify(const std::string& encodedHash, std::string_view password) const {
    // Verification reads the algorithm, cost and salt from the encoded hash, not from cost_, so
    // hashes made at an earlier cost still verify.
    return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::needsRehash(const std::string& encodedHash) const {
    // Any nonzero result, including the one for a string libsodium cannot parse, counts as needing
    // a rehash.
    return crypto_pwhash_str_needs_rehash(encodedHash.c_str(), cost_.opsLimit, cost_.memLimit) != 0;
}

void PasswordHasher::verifyDecoy(std::string_view password) const { (void)verify(decoy_, password); }

}  // namespace feltmark::server
