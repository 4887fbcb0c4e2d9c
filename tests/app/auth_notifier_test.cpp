/*
 * Tests AuthNotifier sign-in, restored sessions, token renewal, sign-out, policy sync and password
 * change against a service run by ServiceFixture. Each slot gets a fresh fixture, and slots that
 * need server options replace it through useServer. Tests check the state published by auth(), the
 * tokens in the fixture's token store, the cached profile in preferences, the server's request
 * log, and the ordered marks the app records. markNames keeps growing across app starts within one
 * fixture, so marksSince cuts off the marks of earlier apps. Checks inside value-returning helpers
 * sit in void lambdas, because the QTest macros return from the enclosing function when they fail.
 */
#include "app/providers/auth_provider.h"
#include "app/providers/settings_provider.h"
#include "app/services/password_change.h"
#include "app/services/service_connection.h"
#include "tests/app/support/service_fixture.h"
#include "tests/app/support/service_test_main.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace feltmark;
using namespace feltmark::testing;

namespace {

// The one password used for every account, so any test can log in again after registering.
const std::string kPassword = "correct horse battery";

// The position of a mark in the run, or -1.
int markIndex(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    // Gives the first occurrence only. For names {a, b, a} and name a, the result is 0.
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// Registers an account straight at the server; gives its access token.
std::string registerAtServer(const ServiceFixture& fixture, const std::string& email) {
    const ServiceResponse answer =
        fixture.send(ServiceRequest::post("/api/auth/register", {{"email", email}, {"password", kPassword}}));
    return answer.data.at("access_token");
}

// Whether `expected` occur in `names` in this order (others may come between).
bool inOrder(const std::vector<std::string>& names, const std::vector<std::string>& expected) {
    // Each expected name is searched only after the previous hit, so a repeated name needs a
    // separate occurrence. For names {a, x, b} with expected {a, b}, a is found at 0 and b at 2,
    // giving true. Expected {b, a} gives false, because no a follows position 2.
    auto next = names.begin();
    for (const std::string& name : expected) {
        next = std::find(next, names.end(), name);
        if (next == names.end()) return false;
        ++next;
    }
    return true;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // Joins with single spaces, for use as a failure message listing the marks actually recorded.
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

}  // namespace

class AuthNotifierTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> fixture_;

    void useServer(std::vector<std::string> serverArgs) {
        // Called by init with no arguments. Slots that need server options call it again,
        // replacing the default fixture.
        fixture_ = std::make_unique<ServiceFixture>(std::move(serverArgs));
    }

    // A started app whose saved session (if any) has been looked at.
    std::unique_ptr<AppContainer> startApp() {
        auto app = fixture_->startApp();
        AuthNotifier& auth = app->auth();
        // Waits until the start has left the checking status, whatever the outcome.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(auth.state()->status != AuthStatus::checking, kServiceWaitMs); }();
        return app;
    }

    // A started app signed in with a new account.
    std::unique_ptr<AppContainer> signedInApp(const std::string& email = "player@example.com") {
        auto app = startApp();
        // Counted before registering, so the wait below looks only at marks from this sign-in and
        // not at those of the start.
        const std::size_t marksBefore = fixture_->markNames().size();
        finish(app->auth().registerAccount(email, kPassword));
        [&] { QCOMPARE(app->auth().state()->status, AuthStatus::authenticated); }();
        // The policy sync that follows the sign-in is over, so that the server's log shows
        // nothing of it later.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(markIndex(marksSince(marksBefore), "auth_policy_sync_end") >= 0, kServiceWaitMs); }();
        return app;
    }

    // Reads straight from the fixture's token store, independent of any app's state.
    std::optional<std::string> savedToken(const char* key) { return finish(fixture_->tokenStore()->read(key)); }

    // The marks recorded after the first `count`: those of a later start.
    std::vector<std::string> marksSince(std::size_t count) const {
        std::vector<std::string> names = fixture_->markNames();
        // count must not exceed the number of marks recorded so far.
        names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
        return names;
    }

    void waitForMark(const std::string& name) {
        // Searches every mark of the fixture, including those of apps started earlier in the same
        // test.
        QTRY_VERIFY_WITH_TIMEOUT(markIndex(fixture_->markNames(), name) >= 0, kServiceWaitMs);
    }

private slots:
    void init() { useServer({}); }
    void cleanup() { fixture_.reset(); }

    void registrationSignsInLoadsTheProfileAndKeepsTheTokensInTheKeyring() {
        auto app = startApp();
        AuthNotifier& auth = app->auth();
        // A fresh workspace has no saved tokens, so the start ends signed out without asking the
        // server.
        QCOMPARE(auth.state()->status, AuthStatus::unauthenticated);
        QVERIFY(markIndex(fixture_->markNames(), "auth_no_saved_session") >= 0);

        finish(auth.registerAccount("player@example.com", kPassword));
        const AuthState& state = *auth.state();
        QCOMPARE(state.status, AuthStatus::authenticated);
        QCOMPARE(state.email, std::optional<std::string>("player@example.com"));
        // The first account of a new service is its administrator.
        QCOMPARE(state.isAdmin, true);
        QVERIFY(!state.error);
        // Both tokens of the session were written to the token store as well as held in state.
        QCOMPARE(savedToken(AuthNotifier::kAccessTokenKey), state.accessToken);
        QCOMPARE(savedToken(AuthNotifier::kRefreshTokenKey), state.refreshToken);
        QCOMPARE(fixture_->workspace.preferences->getString("auth_cached_email"),
                 std::optional<std::string>("player@example.com"));
        QCOMPARE(fixture_->workspace.preferences->getBool("auth_cached_is_admin"), std::optional<bool>(true));
        const auto names = fixture_->markNames();
        // The profile call started before the profile was accepted.
        QVERIFY(markIndex(names, "auth_me_request_start") < markIndex(names, "auth_me_authenticated"));

        // The same address cannot register twice; the service's reason is not shown.
        auto second = fixture_->startApp();
        // The second app finds the first one's saved session, so it must sign out before trying to
        // register again.
        QTRY_COMPARE_WITH_TIMEOUT(second->auth().state()->status, AuthStatus::authenticated, kServiceWaitMs);
        finish(second->auth().logout());
        finish(second->auth().registerAccount("player@example.com", kPassword));
        QCOMPARE(second->auth().state()->status, AuthStatus::unauthenticated);
        // The error is the app's own fixed text, whatever the service answered.
        QCOMPARE(second->auth().state()->error, std::optional<std::string>("Registration failed"));

        // Every later account is no administrator.
        finish(second->auth().registerAccount("second@example.com", kPassword));
        QCOMPARE(second->auth().state()->status, AuthStatus::authenticated);
        QCOMPARE(second->auth().state()->isAdmin, false);
        // The cached admin flag follows the newest account, so it is not left true.
        QCOMPARE(fixture_->workspace.preferences->getBool("auth_cached_is_admin"), std::optional<bool>(false));
    }

    void loginAndLogoutRoundTrip() {
        registerAtServer(*fixture_, "player@example.com");
        auto app = startApp();
        AuthNotifier& auth = app->auth();
        finish(auth.login("player@example.com", "wrong password"));
        // A rejected login gives a fixed error text.
        QCOMPARE(auth.state()->error, std::optional<std::string>("Login failed"));

        finish(auth.login("player@example.com", kPassword));
        QCOMPARE(auth.state()->status, AuthStatus::authenticated);
        QVERIFY(!auth.state()->error);
        QCOMPARE(auth.state()->email, std::optional<std::string>("player@example.com"));

        const std::string refreshToken = *auth.state()->refreshToken;
        finish(auth.logout());
        // Sign-out resets state, both saved tokens and both cached profile preferences.
        QCOMPARE(*auth.state(), AuthState::signedOut());
        QCOMPARE(savedToken(AuthNotifier::kAccessTokenKey), std::nullopt);
        QCOMPARE(savedToken(AuthNotifier::kRefreshTokenKey), std::nullopt);
        QCOMPARE(fixture_->workspace.preferences->getString("auth_cached_email"), std::nullopt);
        QCOMPARE(fixture_->workspace.preferences->getBool("auth_cached_is_admin"), std::nullopt);
        // The service ended the sign-in too.
        QCOMPARE(fixture_->server.count("POST", "/api/auth/logout"), 1);
        // The refresh token of the ended session is now rejected by the service.
        QVERIFY_THROWS_EXCEPTION(ServiceError, fixture_->send(ServiceRequest::post(
                                                   "/api/auth/refresh", {{"refresh_token", refreshToken}})));
    }

    void aSavedSessionIsTrustedAtOnceThenVerified() {
        // Signs in, then drops the app, leaving tokens and cached profile saved for the next
        // start.
        signedInApp().reset();
        const int requestsBefore = static_cast<int>(fixture_->server.requests().size());
        const std::size_t marksBefore = fixture_->markNames().size();

        auto app = fixture_->startApp();
        AuthNotifier& auth = app->auth();
        QSignalSpy published(&auth, &AuthNotifier::stateChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!published.isEmpty(), kServiceWaitMs);
        // The first published state comes from the saved tokens and cached profile, before the
        // profile call is answered.
        const AuthState first = *published.first().at(0).value<AuthStatePtr>();
        QCOMPARE(first.status, AuthStatus::authenticated);
        QCOMPARE(first.email, std::optional<std::string>("player@example.com"));
        QCOMPARE(first.isAdmin, true);
        QCOMPARE(first.accessToken, savedToken(AuthNotifier::kAccessTokenKey));

        waitForMark("auth_verify_background_end");
        QCOMPARE(auth.state()->status, AuthStatus::authenticated);
        const std::vector<std::string> marks = marksSince(marksBefore);
        QVERIFY2(inOrder(marks, {"auth_notifier_created", "auth_bootstrap_start", "auth_prefs_ready",
                                 "auth_session_tokens_loaded", "auth_cached_profile_loaded",
                                 "auth_optimistic_authenticated", "auth_verify_background_start",
                                 "auth_me_request_start", "auth_me_authenticated", "auth_policy_sync_start",
                                 "auth_verify_background_end"}),
                 joined(marks).c_str());
        // Bootstrap ends only after the optimistic sign-in was published.
        QVERIFY(inOrder(marks, {"auth_optimistic_authenticated", "auth_bootstrap_end"}));
        for (const char* absent : {"auth_no_saved_session", "auth_access_token_expiring", "auth_me_failed",
                                   "auth_refresh_request_start"}) {
            QVERIFY2(markIndex(marks, absent) < 0, absent);
        }
        QCOMPARE(fixture_->markData("auth_cached_profile_loaded"), std::optional(nlohmann::json{{"is_admin", true}}));
        // Verified by the profile alone: the tokens were not renewed.
        const auto requests = fixture_->server.requests();
        // The first request of this start is the profile call, with no renewal before it.
        QCOMPARE(requests.at(requestsBefore).path, std::string("/api/users/me"));
        QCOMPARE(fixture_->server.count("POST", "/api/auth/refresh"), 0);
    }

    void anAccessTokenAboutToExpireIsRenewedBeforeAnyProfileCall() {
        // A 30-second access-token lifetime makes the saved token count as expiring on the next
        // start.
        useServer({"--access-token-ttl", "30s"});
        signedInApp().reset();
        const std::optional<std::string> oldRefresh = savedToken(AuthNotifier::kRefreshTokenKey);
        const int requestsBefore = static_cast<int>(fixture_->server.requests().size());
        const std::size_t marksBefore = fixture_->markNames().size();

        auto app = fixture_->startApp();
        AuthNotifier& auth = app->auth();
        waitForMark("auth_verify_background_end");
        QCOMPARE(auth.state()->status, AuthStatus::authenticated);
        const auto requests = fixture_->server.requests();
        // The renewal is sent before the profile call.
        QCOMPARE(requests.at(requestsBefore).path, std::string("/api/auth/refresh"));
        QCOMPARE(requests.at(requestsBefore + 1).path, std::string("/api/users/me"));
        const std::vector<std::string> marks = marksSince(marksBefore);
        QVERIFY2(inOrder(marks, {"auth_optimistic_authenticated", "auth_verify_background_start",
                                 "auth_access_token_expiring", "auth_refresh_request_start", "auth_me_request_start",
                                 "auth_me_authenticated", "auth_refresh_request_end", "auth_verify_background_end"}),
                 joined(marks).c_str());
        QCOMPARE(markIndex(marks, "auth_me_failed"), -1);
        // The old refresh token was replaced, and the saved one matches the one in state.
        QVERIFY(savedToken(AuthNotifier::kRefreshTokenKey) != oldRefresh);
        QCOMPARE(savedToken(AuthNotifier::kRefreshTokenKey), auth.state()->refreshToken);
    }

    void aSessionTheServiceNoLongerKnowsEndsInSignOut() {
        auto tokens = fixture_->tokenStore();
        finish(tokens->write(AuthNotifier::kAccessTokenKey, "not-a-jwt"));
        // An access token that is no JWT and a refresh token the service never issued.
        finish(tokens->write(AuthNotifier::kRefreshTokenKey, "forgotten-refresh-token"));
        auto app = fixture_->startApp();
        AuthNotifier& auth = app->auth();
        // The saved pair is first trusted, and the start then ends signed out once verification
        // fails.
        QTRY_COMPARE_WITH_TIMEOUT(auth.state()->status, AuthStatus::unauthenticated, kServiceWaitMs);
        waitForMark("auth_verify_background_end");
        QCOMPARE(*auth.state(), AuthState::signedOut());
        QCOMPARE(savedToken(AuthNotifier::kRefreshTokenKey), std::nullopt);
        const std::vector<std::string> marks = fixture_->markNames();
        QVERIFY2(inOrder(marks, {"auth_optimistic_authenticated", "auth_verify_background_start",
                                 "auth_me_request_start", "auth_refresh_request_start", "auth_refresh_request_failed",
                                 "auth_me_failed", "auth_me_failed_try_refresh", "auth_verify_background_end"}),
                 joined(marks).c_str());
        // The one renewal the profile's 401 started has already failed and signed out.
        QCOMPARE(fixture_->server.count("POST", "/api/auth/refresh"), 1);
        QCOMPARE(fixture_->server.count("POST", "/api/auth/logout"), 1);
        const auto failure = fixture_->markData("auth_me_failed");
        // The recorded failure names the 401 answer.
        QVERIFY(failure && failure->at("error").get<std::string>().find("401") != std::string::npos);
    }

    void anAccessTokenWithoutItsRefreshTokenIsNoSession() {
        // Only the access token is saved, and no refresh token.
        finish(fixture_->tokenStore()->write(AuthNotifier::kAccessTokenKey, "some-access-token"));
        auto app = startApp();
        QCOMPARE(*app->auth().state(), AuthState::signedOut());
        QVERIFY(markIndex(fixture_->markNames(), "auth_no_saved_session") >= 0);
        // With no full token pair the app never contacts the service.
        QVERIFY(fixture_->server.requests().empty());
    }

    void concurrentUnauthorizedAnswersShareOneRenewalAndAreAllSentAgain() {
        auto app = signedInApp();
        const std::string oldRefresh = *app->auth().state()->refreshToken;
        std::shared_ptr<ServiceClient> client = app->serviceConnection().current();
        // Sent without a token, each is answered 401 at once.
        std::vector<QCoro::Task<ServiceResponse>> calls;
        for (int i = 0; i < 3; ++i) calls.push_back(client->send(ServiceRequest::get("/api/users/me")));
        for (auto& call : calls) {
            const ServiceResponse answer = finish(std::move(call));
            QCOMPARE(answer.data.at("email").get<std::string>(), std::string("player@example.com"));
        }
        QCOMPARE(fixture_->server.count("POST", "/api/auth/refresh"), 1);
        // Two profile calls were made while signedInApp signed in. Each of the 3 calls here is
        // then answered 401 once and sent again once after the single shared renewal.
        QCOMPARE(fixture_->server.count("GET", "/api/users/me"), 2 + 3 + 3);
        // The pair was renewed (an access token of the same second may read the same).
        QVERIFY(*app->auth().state()->refreshToken != oldRefresh);
        QCOMPARE(savedToken(AuthNotifier::kRefreshTokenKey), app->auth().state()->refreshToken);
    }

    void renewalsOfTheSameRefreshTokenNeverReuseIt() {
        useServer({"--access-token-ttl", "30s"});
        signedInApp().reset();
        // The start renews the expiring token while calls meet 401 answers and renew too.
        auto app = fixture_->startApp();
        AuthNotifier& auth = app->auth();
        QTRY_COMPARE_WITH_TIMEOUT(auth.state()->status, AuthStatus::authenticated, kServiceWaitMs);
        std::shared_ptr<ServiceClient> client = finish(app->serviceConnection().client());
        std::vector<QCoro::Task<ServiceResponse>> calls;
        for (int i = 0; i < 3; ++i) calls.push_back(client->send(ServiceRequest::get("/api/ai/policy")));
        for (auto& call : calls) finish(std::move(call));
        waitForMark("auth_verify_background_end");
        QCOMPARE(auth.state()->status, AuthStatus::authenticated);
        for (const auto& request : fixture_->server.requests()) {
            // Every renewal was accepted, so none sent a refresh token that an earlier renewal had
            // already spent.
            if (request.path == "/api/auth/refresh") QCOMPARE(request.status, 200);
        }
    }

    void aRefreshTokenSpentElsewhereSignsTheUserOut() {
        auto app = signedInApp();
        AuthNotifier& auth = app->auth();
        // Spends the app's refresh token at the service directly, so the app's copy is no longer
        // valid.
        fixture_->send(ServiceRequest::post("/api/auth/refresh", {{"refresh_token", *auth.state()->refreshToken}}));

        // The failed renewal returns false and signs out, clearing both saved tokens.
        QCOMPARE(finish(auth.refreshSession()), false);
        QCOMPARE(*auth.state(), AuthState::signedOut());
        QCOMPARE(savedToken(AuthNotifier::kAccessTokenKey), std::nullopt);
        QCOMPARE(savedToken(AuthNotifier::kRefreshTokenKey), std::nullopt);
    }

    void aFailedLoginNeverStartsARenewal() {
        auto app = signedInApp();
        AuthNotifier& auth = app->auth();
        finish(auth.login("player@example.com", "wrong password"));
        QCOMPARE(auth.state()->status, AuthStatus::unauthenticated);
        QCOMPARE(auth.state()->error, std::optional<std::string>("Login failed"));
        QCOMPARE(fixture_->server.count("POST", "/api/auth/login"), 1);
        // Exactly one login request, and no renewal after its rejection.
        QCOMPARE(fixture_->server.count("POST", "/api/auth/refresh"), 0);
    }

    void logoutCompletesLocallyWhenTheServiceIsDown() {
        auto app = signedInApp();
        // With the service gone, logout can only finish locally.
        fixture_->server.stop();
        finish(app->auth().logout());
        QCOMPARE(*app->auth().state(), AuthState::signedOut());
        QCOMPARE(savedToken(AuthNotifier::kAccessTokenKey), std::nullopt);
        QCOMPARE(savedToken(AuthNotifier::kRefreshTokenKey), std::nullopt);
        QCOMPARE(fixture_->workspace.preferences->getString("auth_cached_email"), std::nullopt);
    }

    void withoutAStoredPolicyTheServiceLearnsTheLocalSettings() {
        auto app = startApp();
        SettingsNotifier& settings = app->settings();
        QTRY_VERIFY_WITH_TIMEOUT(settings.isLoaded(), kServiceWaitMs);
        finish(settings.setSkipZeroProfitAi(false));
        finish(settings.setAiProfitRange(true, 5, 150));
        // Local settings changed while no account is signed in.
        finish(settings.setReportCoverageWarnThreshold(0.4));

        finish(app->auth().registerAccount("player@example.com", kPassword));
        waitForMark("auth_policy_sync_end");
        // The service had no policy for the new account, so the app uploaded one exactly once.
        QCOMPARE(fixture_->server.count("POST", "/api/ai/policy"), 1);
        const ServiceResponse stored =
            fixture_->send(ServiceRequest::get("/api/ai/policy", *app->auth().state()->accessToken));
        QCOMPARE(stored.data.at("skip_zero_profit_hands").get<bool>(), false);
        QCOMPARE(stored.data.at("profit_range_enabled").get<bool>(), true);
        QCOMPARE(stored.data.at("profit_min_usd").get<double>(), 5.0);
        QCOMPARE(stored.data.at("profit_max_usd").get<double>(), 150.0);
        // A value the test never set, as the app sent it.
        QCOMPARE(stored.data.at("pot_max_usd").get<double>(), 1000.0);
        QCOMPARE(stored.data.at("report_ready_threshold").get<double>(), 0.4);
        QVERIFY(!stored.data.value("updated_at", "").empty());
    }

    void aStoredPolicyOfTheServiceWinsOverTheLocalSettings() {
        const std::string token = registerAtServer(*fixture_, "player@example.com");
        // A policy is stored at the service before the app signs in.
        fixture_->send(ServiceRequest::post("/api/ai/policy",
                                            {{"skip_zero_profit_hands", false},
                                             {"pot_range_enabled", true},
                                             {"pot_min_usd", 2.5},
                                             {"pot_max_usd", 400},
                                             {"report_ready_threshold", 0.8}},
                                            token));
        auto app = startApp();
        finish(app->auth().login("player@example.com", kPassword));
        waitForMark("auth_policy_sync_end");

        const SettingsState& settings = *app->settings().state();
        QCOMPARE(settings.skipZeroProfitAi, false);
        QCOMPARE(settings.aiPotRangeEnabled, true);
        QCOMPARE(settings.aiPotRangeMinUsd, 2.5);
        QCOMPARE(settings.aiPotRangeMaxUsd, 400.0);
        QCOMPARE(settings.reportCoverageWarnThreshold, 0.8);
        // A field absent from the stored policy keeps the value 200.
        QCOMPARE(settings.aiProfitRangeMaxUsd, 200.0);
        // The adopted policy is written to local preferences too.
        QCOMPARE(fixture_->workspace.preferences->getDouble("ai_pot_range_max_usd"), std::optional(400.0));
        // Only the test stored a policy.
        QCOMPARE(fixture_->server.count("POST", "/api/ai/policy"), 1);
    }

    void aPasswordChangeRenewsTheSessionAndShowsTheServicesReason() {
        auto app = signedInApp();
        std::shared_ptr<ServiceClient> client = app->serviceConnection().current();
        QCOMPARE(finish(changePassword(client, "wrong password", "a new password 123")),
                 std::optional<std::string>("Current password is incorrect"));
        QCOMPARE(finish(changePassword(client, kPassword, "a new password 123")), std::nullopt);
        QCOMPARE(app->auth().state()->status, AuthStatus::authenticated);

        fixture_->server.stop();
        QCOMPARE(finish(changePassword(client, kPassword, "another password 456")),
                 std::optional<std::string>("Failed to change password"));
        fixture_->server.start();
        finish(app->auth().logout());
        // Only the first change went through, so the password it set now signs in.
        finish(app->auth().login("player@example.com", "a new password 123"));
        QCOMPARE(app->auth().state()->status, AuthStatus::authenticated);
    }
};

// Runs the class with a test session bus that offers the gnomeKeyring keyring, so tokens are
// stored in the keyring.
FELTMARK_SERVICE_TEST_MAIN(AuthNotifierTest, TestSessionBus::Keyring::gnomeKeyring)
#include "auth_notifier_test.moc"
