/*
 * Counts failed sign-ins per account e-mail and per client address in the login_throttle table.
 * Once a count reaches its limit within the window, that subject is blocked for the lockout
 * period. secondsLocked takes the later block of the two subjects. recordFailure prunes stale rows
 * and counts both subjects in one transaction. clearAccount removes only the account row and
 * leaves the address count as it is.
 */
#include "server/auth/login_throttle.h"

#include "core/time/local_date_time.h"

namespace feltmark::server {
namespace {

std::int64_t millis(std::chrono::seconds duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

std::int64_t LoginThrottle::secondsLocked(SqlConnection& db, const std::string& email,
                                          const std::string& address) const {
    const SqlRows rows = db.query(
        "SELECT COALESCE(MAX(blocked_until), 0) FROM login_throttle "
        "WHERE (scope = 'account' AND subject = ?) OR (scope = 'address' AND subject = ?)",
        {email, address});
    // COALESCE gives 0 when neither subject has a row, and that makes remaining negative.
    const std::int64_t remaining = rows.at(0).integer(0) - epochMillisNow();
    // Rounds up, so 1500 ms left reports 2 s and a caller never sees 0 while a block still holds.
    return remaining > 0 ? (remaining + 999) / 1000 : 0;
}

void LoginThrottle::recordFailure(SqlConnection& db, const std::string& email, const std::string& address) const {
    const std::int64_t now = epochMillisNow();
    inTransaction(db, [&] {
        // A row is deleted only when its block has ended and its window started more than one
        // window ago, so rows that still block or still count are kept.
        db.execute("DELETE FROM login_throttle WHERE blocked_until < ? AND window_start < ?",
                   {now, now - millis(settings_.window)});
        countFailure(db, "account", email, settings_.maxAccountFailures, now);
        countFailure(db, "address", address, settings_.maxAddressFailures, now);
    });
}

void LoginThrottle::clearAccount(SqlConnection& db, const std::string& email) const {
    db.execute("DELETE FROM login_throttle WHERE scope = 'account' AND subject = ?", {email});
}

void LoginThrottle::countFailure(SqlConnection& db, const char* scope, const std::string& subject, int limit,
                                 std::int64_t now) const {
    const std::int64_t windowStart = now - millis(settings_.window);
    // An upsert: a new subject starts at 1 failure. An existing row whose window started at or
    // before now minus the window starts over at 1 with a fresh window; otherwise it counts up.
    // With the defaults, a fifth account failure within 15 minutes returns 5.
    const SqlRows counted = db.query(
        "INSERT INTO login_throttle (scope, subject, failures, window_start, blocked_until) VALUES (?, ?, 1, ?, 0) "
        "ON CONFLICT (scope, subject) DO UPDATE SET "
        "failures = CASE WHEN login_throttle.window_start <= ? THEN 1 ELSE login_throttle.failures + 1 END, "
        "window_start = CASE WHEN login_throttle.window_start <= ? THEN ? ELSE login_throttle.window_start END "
        "RETURNING failures",
        {std::string(scope), subject, now, windowStart, windowStart, now});
    if (counted.at(0).integer(0) < limit) return;
    // Reaching the limit resets the count and window and sets the block, so failures after the
    // lockout start counting from zero.
    db.execute(
        "UPDATE login_throttle SET failures = 0, window_start = ?, blocked_until = ? WHERE scope = ? AND subject = ?",
        {now, now + millis(settings_.lockout), std::string(scope), subject});
}

}  // namespace feltmark::server
