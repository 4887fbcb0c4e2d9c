/*
 * HTTP handlers for accounts and sessions, registered by addAuthRoutes. Each handler validates its
 * body through the shared field readers, then takes a pooled database connection. It then works
 * through UserRepository, the password hasher, the login throttle and the session tokens held in
 * the context. Registration and sign-in answer with a fresh token pair, and refresh swaps a
 * refresh token for a new pair. Logout ends one session, and a password change ends the caller's
 * other sessions in the same transaction.
 */
#include "server/api/auth_api.h"

#include "core/time/local_date_time.h"
#include "server/api/api_support.h"
#include "server/auth/credentials.h"
#include "server/storage/user_repository.h"

namespace feltmark::server {
namespace {

Response registerAccount(ApiContext& context, const Request& request) {
    const nlohmann::json body = parseJsonObject(request);
    const auto email = normalizeEmail(requireText(body, "email"));
    if (!email) throw HttpError(422, "Enter a valid e-mail address");
    const std::string password = requireText(body, "password");
    if (const auto problem = passwordProblem(password)) throw HttpError(422, *problem);
    // Hashing happens before a connection is acquired, so the pool is not held while it runs.
    const std::string hash = context.passwords.hash(password);

    auto db = context.db.acquire();
    const auto user = UserRepository(*db).create(*email, hash, epochMillisNow());
    // An empty result from create is answered as an already existing account.
    if (!user) throw HttpError(409, "An account with this e-mail address already exists");
    // start opens a session for the new user and issues its first token pair, answered with 201.
    return tokenResponse(201, context.tokens.start(*db, user->id), context.config);
}

Response login(ApiContext& context, const Request& request) {
    const nlohmann::json body = parseJsonObject(request);
    const std::string givenEmail = requireText(body, "email");
    const std::string password = requireText(body, "password");
    // Text that is no address cannot match an account; it is cut short because it still
    // names the account in the throttle's records.
    const std::string email = normalizeEmail(givenEmail).value_or(givenEmail.substr(0, 254));

    auto db = context.db.acquire();
    // The throttle is consulted before any lookup or verification, keyed by the account text and
    // the remote address. A positive wait answers 429 and puts that number of seconds in
    // Retry-After.
    if (const std::int64_t wait = context.throttle.secondsLocked(*db, email, request.remoteAddress); wait > 0) {
        return std::move(errorResponse(429, "Too many failed sign-in attempts; try again later")
                             .header("Retry-After", std::to_string(wait)));
    }
    UserRepository users(*db);
    const auto user = users.findByEmail(email);
    // Unknown addresses still run a decoy verification, and both failures end in the same 401 text
    // below.
    const bool valid = user ? context.passwords.verify(user->passwordHash, password)
                            : (context.passwords.verifyDecoy(password), false);
    if (!valid) {
        // The failure is recorded before the throw, so it counts toward the next throttle check.
        context.throttle.recordFailure(*db, email, request.remoteAddress);
        throw HttpError(401, "Incorrect e-mail address or password");
    }
    // Success clears the records for this account only; the caller's address is not passed.
    context.throttle.clearAccount(*db, email);
    // The stored hash is upgraded with the password just verified, while that plain text is still
    // at hand.
    if (context.passwords.needsRehash(user->passwordHash)) {
        users.setPasswordHash(user->id, context.passwords.hash(password), epochMillisNow());
    }
    return tokenResponse(200, context.tokens.start(*db, user->id), context.config);
}

Response refresh(ApiContext& context, const Request& request) {
    const std::string token = requireText(parseJsonObject(request), "refresh_token");
    auto db = context.db.acquire();
    const auto renewed = context.tokens.renew(*db, token);
    // An empty result from renew is answered with 401.
    if (!renewed) throw HttpError(401, "Invalid refresh token");
    return tokenResponse(200, *renewed, context.config);
}

Response logout(ApiContext& context, const Request& request) {
    const std::string token = requireText(parseJsonObject(request), "refresh_token");
    auto db = context.db.acquire();
    // The result of end is not checked, so any well-formed request gets 204.
    context.tokens.end(*db, token);
    return noContent();
}

Response me(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    auto db = context.db.acquire();
    const auto user = UserRepository(*db).findById(caller.userId);
    // A valid token whose user no longer exists is treated as an invalid token.
    if (!user) throw HttpError(401, "Invalid token");
    return jsonResponse(200, {{"id", user->id}, {"email", user->email}, {"is_admin", user->isAdmin}});
}

Response changePassword(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    const nlohmann::json body = parseJsonObject(request);
    const std::string current = requireText(body, "current_password");
    const std::string replacement = requireText(body, "new_password");

    auto db = context.db.acquire();
    UserRepository users(*db);
    const auto user = users.findById(caller.userId);
    if (!user) throw HttpError(401, "Invalid token");
    // The current password is verified before the new one's rules are applied. A wrong current
    // password answers 400, not 401.
    if (!context.passwords.verify(user->passwordHash, current)) {
        throw HttpError(400, "Current password is incorrect");
    }
    if (const auto problem = passwordProblem(replacement)) throw HttpError(422, *problem);
    const std::string hash = context.passwords.hash(replacement);
    // The new hash and the ending of the other sessions commit together, and the session in the
    // caller's token stays open.
    inTransaction(*db, [&] {
        users.setPasswordHash(user->id, hash, epochMillisNow());
        context.tokens.endOtherSessions(*db, user->id, caller.sessionId);
    });
    return noContent();
}

}  // namespace

void addAuthRoutes(Router& router, ApiContext& context) {
    router.add("POST", "/api/auth/register", withContext(context, registerAccount));
    router.add("POST", "/api/auth/login", withContext(context, login));
    router.add("POST", "/api/auth/refresh", withContext(context, refresh));
    router.add("POST", "/api/auth/logout", withContext(context, logout));
    router.add("GET", "/api/users/me", withContext(context, me));
    router.add("PUT", "/api/users/me/password", withContext(context, changePassword));
}

}  // namespace feltmark::server
