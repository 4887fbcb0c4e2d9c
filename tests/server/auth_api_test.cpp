/*
 * Tests the auth HTTP API: registration with email normalisation and first-account admin, input
 * checks, login, and bearer token checks including tampering and expiry. It also covers refresh
 * token rotation where reuse ends a sign-in, logout, and password change. AuthLimits starts its
 * own server with flags for login lockouts and a short refresh lifetime.
 */
#include "core/crypto/encoding.h"
#include "core/time/local_date_time.h"
#include "server/auth/jwt.h"
#include "tests/server/support/test_server.h"

#include <thread>

namespace feltmark::server::test {
namespace {

using AuthApi = ServerTest;

nlohmann::json credentials(const std::string& email, const std::string& password) {
    return {{"email", email}, {"password", password}};
}

TEST_P(AuthApi, registrationSignsInAndTheFirstAccountIsAdministrator) {
    // The email is trimmed and lowercased. The first account registered is an administrator and
    // later ones are not.
    const Account first = server().registerAccount("  First.Player@Example.COM ", "password-one");
    const HttpReply me = server().get("/api/users/me", first.accessToken);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json()["email"], "first.player@example.com");
    EXPECT_EQ(me.json()["is_admin"], true);
    EXPECT_FALSE(first.refreshToken.empty());

    const Account second = server().registerAccount("second@example.com");
    EXPECT_EQ(server().get("/api/users/me", second.accessToken).json()["is_admin"], false);
}

TEST_P(AuthApi, registrationRefusesBadInputAndDuplicates) {
    server().registerAccount("taken@example.com");
    // The duplicate check ignores case (409). Eight characters is the shortest password accepted
    // and seven is refused with 422.
    const std::vector<std::pair<nlohmann::json, int>> cases = {
        {credentials("TAKEN@example.com", "another password"), 409},
        {credentials("not-an-address", "long enough"), 422},
        {credentials("short@example.com", "1234567"), 422},
        {{{"email", "nopassword@example.com"}}, 422},
        {{{"password", "long enough"}}, 422},
        {credentials("exact@example.com", "12345678"), 201},
    };
    for (const auto& [body, status] : cases) {
        const HttpReply reply = server().post("/api/auth/register", body);
        EXPECT_EQ(reply.status, status) << body.dump() << " -> " << reply.body;
        // Successful registrations return an access_token; refusals return a detail message.
        EXPECT_TRUE(reply.json().contains(status == 201 ? "access_token" : "detail")) << reply.body;
    }
}

TEST_P(AuthApi, loginChecksThePassword) {
    server().registerAccount("login@example.com", "right password");
    const HttpReply ok = server().post("/api/auth/login", credentials(" Login@Example.com", "right password"));
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(server().get("/api/users/me", ok.json()["access_token"]).status, 200);

    const HttpReply wrong = server().post("/api/auth/login", credentials("login@example.com", "wrong password"));
    const HttpReply unknown = server().post("/api/auth/login", credentials("nobody@example.com", "right password"));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(unknown.status, 401);
    // A wrong password and an unknown email give the same detail, so the reply does not show
    // whether the address is registered.
    EXPECT_EQ(wrong.json()["detail"], unknown.json()["detail"]);
}

TEST_P(AuthApi, accessTokensAreRequiredAndChecked) {
    const Account account = server().registerAccount("tokens@example.com");
    const std::string token = account.accessToken;
    // The payload is the middle segment of the token, between the first and last dot.
    const std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
    std::string json = *base64UrlDecode(payload);
    // Replaces the 9-character "sub":"1" text with "sub":"2" while keeping the original signature,
    // so the signature no longer matches.
    json.replace(json.find("\"sub\":\"1\""), 9, "\"sub\":\"2\"");
    const std::string tampered = token.substr(0, token.find('.') + 1) + base64UrlEncode(json) + token.substr(token.rfind('.'));
    // An alg none header with the real payload and an empty signature.
    const std::string unsigned_ = base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + payload + ".";

    // A missing header, another scheme or an empty bearer gives "Not authenticated". A malformed
    // token, a missing signature, a changed payload, alg none or an extra signature character
    // gives "Invalid token". Every refusal carries WWW-Authenticate: Bearer.
    const std::vector<std::pair<Headers, std::string>> cases = {
        {{}, "Not authenticated"},
        {{{"Authorization", "Basic " + token}}, "Not authenticated"},
        {{{"Authorization", "Bearer"}}, "Not authenticated"},
        {bearer("not.a.token"), "Invalid token"},
        {bearer(token.substr(0, token.rfind('.'))), "Invalid token"},
        {bearer(tampered), "Invalid token"},
        {bearer(unsigned_), "Invalid token"},
        {bearer(token + "x"), "Invalid token"},
    };
    for (const auto& [headers, detail] : cases) {
        const HttpReply reply = server().request("GET", "/api/users/me", {}, headers);
        EXPECT_EQ(reply.status, 401) << detail;
        EXPECT_EQ(reply.json()["detail"], detail);
        EXPECT_EQ(reply.header("WWW-Authenticate"), "Bearer");
    }
    // The Bearer scheme name is matched without regard to case.
    EXPECT_EQ(server().request("GET", "/api/users/me", {}, {{"Authorization", "bearer " + token}}).status, 200);
}

TEST_P(AuthApi, expiredAccessTokensAre401) {
    server().registerAccount("expired@example.com");
    // JWT times are in seconds, so the milliseconds are divided by 1000.
    const std::int64_t now = epochMillisNow() / 1000;
    // Signed with the server's own access key so only the times differ: this token ended 10
    // seconds ago, and the next one runs 60 seconds ahead.
    const std::string expired = signAccessToken({1, "s", now - 1000, now - 10}, server().keys().accessTokens);
    const HttpReply reply = server().get("/api/users/me", expired);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.json()["detail"], "Token expired");
    const std::string fresh = signAccessToken({1, "s", now, now + 60}, server().keys().accessTokens);
    EXPECT_EQ(server().get("/api/users/me", fresh).status, 200);
}

TEST_P(AuthApi, refreshRotatesAndReuseRevokesTheWholeSignIn) {
    const Account account = server().registerAccount("rotate@example.com");
    // A second login of the same account starts its own refresh chain.
    const Account other = [&] {
        const HttpReply login = server().post("/api/auth/login", credentials(account.email, account.password));
        return Account{account.email, account.password, login.json()["access_token"], login.json()["refresh_token"]};
    }();

    const HttpReply renewed = server().post("/api/auth/refresh", {{"refresh_token", account.refreshToken}});
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    const std::string nextRefresh = renewed.json()["refresh_token"];
    // Each refresh issues a new refresh token.
    EXPECT_NE(nextRefresh, account.refreshToken);
    EXPECT_EQ(server().get("/api/users/me", renewed.json()["access_token"]).status, 200);

    // The spent token comes back: someone holds a copy, so the whole sign-in ends.
    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", account.refreshToken}}).status, 401);
    // Once the spent token has been reused, even the newest token of that sign-in is refused.
    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", nextRefresh}}).status, 401);
    // Another sign-in of the same account is untouched.
    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", other.refreshToken}}).status, 200);

    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", "made-up"}}).status, 401);
    // An unknown token gives 401 but a body without refresh_token gives 422.
    EXPECT_EQ(server().post("/api/auth/refresh", nlohmann::json::object()).status, 422);
}

TEST_P(AuthApi, logoutEndsTheSignIn) {
    const Account account = server().registerAccount("logout@example.com");
    const HttpReply out = server().post("/api/auth/logout", {{"refresh_token", account.refreshToken}});
    EXPECT_EQ(out.status, 204);
    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", account.refreshToken}}).status, 401);
    // Logging out again with a revoked token still gives 204.
    EXPECT_EQ(server().post("/api/auth/logout", {{"refresh_token", account.refreshToken}}).status, 204);
}

TEST_P(AuthApi, passwordChangeChecksTheCurrentPasswordAndEndsOtherSignIns) {
    const Account account = server().registerAccount("change@example.com", "old password");
    const HttpReply elsewhere = server().post("/api/auth/login", credentials(account.email, "old password"));
    const auto change = [&](const std::string& current, const std::string& replacement, const Headers& headers) {
        return server().request("PUT", "/api/users/me/password",
                                nlohmann::json{{"current_password", current}, {"new_password", replacement}}.dump(),
                                headers);
    };
    // Without a token the request gets 401 before any password check.
    EXPECT_EQ(change("old password", "new password", {}).status, 401);
    const HttpReply wrong = change("not it", "new password", bearer(account.accessToken));
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.json()["detail"], "Current password is incorrect");
    const HttpReply weak = change("old password", "short", bearer(account.accessToken));
    EXPECT_EQ(weak.status, 422);
    EXPECT_EQ(weak.json()["detail"], "Password must be at least 8 characters");

    EXPECT_EQ(change("old password", "new password", bearer(account.accessToken)).status, 204);
    EXPECT_EQ(server().post("/api/auth/login", credentials(account.email, "old password")).status, 401);
    EXPECT_EQ(server().post("/api/auth/login", credentials(account.email, "new password")).status, 200);
    // The change ends the other sign-in, but the sign-in that made the change keeps its refresh
    // token.
    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", elsewhere.json()["refresh_token"]}}).status, 401);
    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", account.refreshToken}}).status, 200);
}

FELTMARK_ON_BOTH_BACKENDS(AuthApi);

// A fixture of its own, because each test starts a server with its own limit flags.
class AuthLimits : public ::testing::TestWithParam<Backend> {};

TEST_P(AuthLimits, repeatedFailuresLockTheAccountAndTheAddress) {
    // The server locks an account after 3 failures and an address after 5, for 1 second.
    TestServer server(GetParam(), {"--login-max-failures", "3", "--login-max-failures-per-address", "5",
                                   "--login-lockout", "1s"});
    server.registerAccount("victim@example.com", "right password");
    server.registerAccount("bystander@example.com", "right password");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(server.post("/api/auth/login", credentials("victim@example.com", "guess")).status, 401);
    }
    const HttpReply locked = server.post("/api/auth/login", credentials("victim@example.com", "right password"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_TRUE(locked.json().contains("detail"));
    // Retry-After gives whole seconds, at least 1.
    EXPECT_GE(std::stoi(locked.header("Retry-After")), 1);
    // The lock is per account: after three failures the address is still under its limit of 5, so
    // another account signs in.
    EXPECT_EQ(server.post("/api/auth/login", credentials("bystander@example.com", "right password")).status, 200);

    // Sleeping past the 1-second lockout lets the right password through again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(server.post("/api/auth/login", credentials("victim@example.com", "right password")).status, 200);

    // Guessing across many accounts from one address trips the address limit.
    for (int i = 0; i < 5; ++i) {
        server.post("/api/auth/login", credentials("user" + std::to_string(i) + "@example.com", "guess"));
    }
    // The address limit now refuses even a correct login for an account that has not failed.
    EXPECT_EQ(server.post("/api/auth/login", credentials("bystander@example.com", "right password")).status, 429);
}

TEST_P(AuthLimits, refreshTokensExpire) {
    TestServer server(GetParam(), {"--refresh-token-ttl", "1s"});
    const Account account = server.registerAccount("short@example.com");
    // Sleeping past the 1-second refresh lifetime makes the token expire.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(server.post("/api/auth/refresh", {{"refresh_token", account.refreshToken}}).status, 401);
}

// Instantiates each AuthLimits test for both database backends.
FELTMARK_ON_BOTH_BACKENDS(AuthLimits);

}  // namespace
}  // namespace feltmark::server::test
