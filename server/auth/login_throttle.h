#pragma once

#include "server/storage/sql.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace feltmark::server {

struct LoginThrottleSettings {
    int maxAccountFailures = 5;
    int maxAddressFailures = 20;
    // Failures count within this window; reaching a limit locks for `lockout`.
    std::chrono::seconds window{15 * 60};
    std::chrono::seconds lockout{15 * 60};
};

// Slows password guessing: too many failed sign-ins for one account or from one address
// lock further attempts for a while. Kept in the database so that every server process
// behind a load balancer sees the same counts.
class LoginThrottle {
public:
    explicit LoginThrottle(LoginThrottleSettings settings) : settings_(settings) {}

    // Seconds until this account and this address may try again; 0 when they may now.
    std::int64_t secondsLocked(SqlConnection& db, const std::string& email, const std::string& address) const;
    void recordFailure(SqlConnection& db, const std::string& email, const std::string& address) const;
    // Forgets the account's failures (after a successful sign-in or a password reset).
    void clearAccount(SqlConnection& db, const std::string& email) const;

private:
    void countFailure(SqlConnection& db, const char* scope, const std::string& subject, int limit,
                      std::int64_t now) const;

    LoginThrottleSettings settings_;
};

}  // namespace feltmark::server
