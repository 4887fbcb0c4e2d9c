/*
 * Keeps the account session as an immutable AuthState that publish replaces and announces through
 * stateChanged. Every request goes through call, which asks the service connection for its current
 * client before sending. The constructor starts bootstrap, which reads both saved tokens and
 * publishes a signed-in state at once when both are present. It then lets
 * verifySessionInBackground load the profile or renew the pair, signing out when renewal fails.
 * Coroutines hold a QPointer and return after any await that outlived the holder, and they
 * snapshot signOuts_ first so that answers for a session ended by logout are dropped. Preferences
 * reads and writes run on storeThread_, one at a time.
 */
#include "app/providers/auth_provider.h"

#include "app/providers/settings_provider.h"
#include "app/services/run_in_pool.h"
#include "app/services/service_connection.h"
#include "app/services/token_store.h"
#include "core/ai/ai_policy_record.h"
#include "core/auth/jwt_expiry.h"
#include "core/services/preferences_store.h"
#include "core/services/startup_metrics.h"
#include "core/util/log.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace feltmark {
namespace {

using TokenPair = std::pair<std::string, std::string>;

// Wall-clock seconds since the Unix epoch, the scale the JWT expiry check is given.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The access and refresh tokens of a sign-in or renewal answer; raises unless both are text.
TokenPair tokensOf(const ServiceResponse& response) {
    const nlohmann::json* body = response.object();
    // A null pointer means the answer body is not a JSON object.
    if (!body) throw std::runtime_error("The token answer is not an object");
    const auto access = body->find("access_token");
    const auto refresh = body->find("refresh_token");
    // Both keys must exist and hold strings; a refresh_token given as a number raises just as a
    // missing one does.
    if (access == body->end() || !access->is_string() || refresh == body->end() || !refresh->is_string()) {
        throw std::runtime_error("The token answer lacks its tokens");
    }
    return {access->get<std::string>(), refresh->get<std::string>()};
}

// Runs a change of the preferences; a store that fails is logged, as the profile cache
// only saves a moment at the next start.
template <typename Change>
QFuture<void> changePreferences(QThreadPool& thread, std::shared_ptr<PreferencesStore> preferences, Change change) {
    // The store and the change are moved into the task, so they live until it runs even after the
    // caller has returned. Only PreferencesError is caught here.
    return runInPool(thread, [preferences = std::move(preferences), change = std::move(change)] {
        try {
            change(*preferences);
        } catch (const PreferencesError& error) {
            logLine(std::string("Error saving the cached profile: ") + error.what());
        }
    });
}

}  // namespace

AuthNotifier::AuthNotifier(ServiceConnection& service, SettingsNotifier& settings, std::shared_ptr<TokenStore> tokens,
                           std::shared_ptr<PreferencesStore> preferences, StartupMetrics& metrics, QObject* parent)
    : ServiceAuth(parent),
      service_(service),
      settings_(settings),
      tokens_(std::move(tokens)),
      preferences_(std::move(preferences)),
      metrics_(metrics),
      state_(std::make_shared<const AuthState>(AuthState::initial())) {
    // A single thread keeps store calls in order, so a cacheProfile write queued before a
    // forgetCachedProfile removal finishes first.
    storeThread_.setMaxThreadCount(1);
    metrics_.mark("auth_notifier_created");
    // The returned task is not kept. QCoro tasks start at once, so bootstrap runs up to its first
    // await inside the constructor and resumes later from the event loop.
    bootstrap();
}

// Pending store tasks hold their own copy of the preferences pointer, not this, and are waited for
// here.
AuthNotifier::~AuthNotifier() { storeThread_.waitForDone(); }

void AuthNotifier::publish(AuthState state) {
    // A new immutable state replaces the old pointer, so any state a receiver kept stays as it
    // was.
    state_ = std::make_shared<const AuthState>(std::move(state));
    emit stateChanged(state_);
}

QCoro::Task<ServiceResponse> AuthNotifier::call(ServiceRequest request) {
    // The client is fetched for each request, so a client rebuilt for a new base URL is used from
    // the next request on.
    QCoro::Task<std::shared_ptr<ServiceClient>> connecting = service_.client();
    const std::shared_ptr<ServiceClient> client = co_await connecting;
    QCoro::Task<ServiceResponse> sending = client->send(std::move(request));
    co_return co_await sending;
}

QCoro::Task<> AuthNotifier::bootstrap() {
    const QPointer<AuthNotifier> self(this);
    metrics_.mark("auth_bootstrap_start");
    metrics_.mark("auth_prefs_ready");
    // The local copy keeps the token store alive across the awaits even if the holder is destroyed
    // meanwhile.
    const std::shared_ptr<TokenStore> tokens = tokens_;
    QCoro::Task<std::optional<std::string>> readingAccess = tokens->read(kAccessTokenKey);
    const std::optional<std::string> accessToken = co_await readingAccess;
    QCoro::Task<std::optional<std::string>> readingRefresh = tokens->read(kRefreshTokenKey);
    const std::optional<std::string> refreshToken = co_await readingRefresh;
    if (!self) co_return;
    // A missing or empty token on either side counts as no saved session. An access token without
    // a refresh token therefore publishes unauthenticated rather than half a session.
    if (!accessToken || accessToken->empty() || !refreshToken || refreshToken->empty()) {
        publish(state_->copyWith({.status = AuthStatus::unauthenticated}));
        metrics_.mark("auth_no_saved_session");
        co_return;
    }

    QCoro::Task<CachedProfile> reading = readCachedProfile();
    const CachedProfile cached = co_await reading;
    if (!self) co_return;
    // Signed in at once from the stored tokens. isAdmin comes from the cache, which gives false
    // when nothing was cached.
    AuthStateChanges restored{.status = AuthStatus::authenticated,
                              .isAdmin = cached.isAdmin,
                              .accessToken = *accessToken,
                              .refreshToken = *refreshToken,
                              .clearError = true};
    if (!cached.email.empty()) restored.email = cached.email;
    publish(state_->copyWith(restored));
    metrics_.mark("auth_session_tokens_loaded");
    if (!cached.email.empty()) metrics_.mark("auth_cached_profile_loaded", {{"is_admin", cached.isAdmin}});

    metrics_.mark("auth_optimistic_authenticated");
    // Not awaited: bootstrap ends while the check against the service goes on.
    verifySessionInBackground(*accessToken, *refreshToken);
    metrics_.mark("auth_bootstrap_end");
}

QCoro::Task<> AuthNotifier::verifySessionInBackground(std::string accessToken, std::string refreshToken) {
    const QPointer<AuthNotifier> self(this);
    StartupMetrics& metrics = metrics_;
    const std::uint64_t signOuts = signOuts_;
    metrics.mark("auth_verify_background_start");
    // An access token close to expiry skips the profile request and goes straight to renewal.
    if (isAccessTokenExpiring(accessToken, nowSeconds())) {
        metrics.mark("auth_access_token_expiring");
    } else {
        QCoro::Task<bool> loading = loadMe(accessToken);
        const bool loaded = co_await loading;
        if (!self) co_return;
        if (loaded) {
            metrics.mark("auth_verify_background_end");
            co_return;
        }
        // A failed profile load, whatever its cause, falls through to renewal.
        metrics.mark("auth_me_failed_try_refresh");
    }
    // Nothing is left to verify once the user signed out meanwhile.
    if (signOuts == signOuts_) {
        QCoro::Task<bool> renewing = refresh(refreshToken);
        const bool renewed = co_await renewing;
        if (!self) co_return;
        // A refresh that fails ends the session through logout.
        if (!renewed) {
            QCoro::Task<> signingOut = logout();
            co_await signingOut;
        }
        if (!self) co_return;
    }
    metrics.mark("auth_verify_background_end");
}

QCoro::Task<> AuthNotifier::login(std::string email, std::string password) {
    return signIn("/api/auth/login", std::move(email), std::move(password), "Login failed");
}

QCoro::Task<> AuthNotifier::registerAccount(std::string email, std::string password) {
    return signIn("/api/auth/register", std::move(email), std::move(password), "Registration failed");
}

// Shared by login and registration: path picks the endpoint and failure the error text. Any
// exception, from the request or from tokensOf on a malformed answer, is swallowed by the empty
// catch and leads to the unauthenticated publish at the end.
QCoro::Task<> AuthNotifier::signIn(std::string path, std::string email, std::string password, std::string failure) {
    const QPointer<AuthNotifier> self(this);
    // Clears an earlier error before the attempt, so it is not still published while the new
    // request is pending.
    if (state_->error) publish(state_->copyWith({.clearError = true}));
    try {
        nlohmann::json body = {{"email", std::move(email)}, {"password", std::move(password)}};
        QCoro::Task<ServiceResponse> calling = call(ServiceRequest::post(std::move(path), std::move(body)));
        const TokenPair tokens = tokensOf(co_await calling);
        if (!self) co_return;
        QCoro::Task<> saving = saveTokens(tokens.first, tokens.second);
        co_await saving;
        if (!self) co_return;
        // A profile that fails to load leaves the tokens stored and the status as it was.
        QCoro::Task<bool> loading = loadMe(tokens.first);
        co_await loading;
        // Returning here skips the failure publish below, even when loadMe gave false.
        co_return;
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    publish(state_->copyWith({.status = AuthStatus::unauthenticated, .error = std::move(failure)}));
}

// Gives true only when a profile answer arrives for a session that is still current. A request
// error gives false without changing the state.
QCoro::Task<bool> AuthNotifier::loadMe(std::string accessToken) {
    const QPointer<AuthNotifier> self(this);
    StartupMetrics& metrics = metrics_;
    const std::uint64_t signOuts = signOuts_;
    metrics.mark("auth_me_request_start");
    std::optional<ServiceResponse> answer;
    std::string failure;
    try {
        QCoro::Task<ServiceResponse> calling = call(ServiceRequest::get("/api/users/me", accessToken));
        answer = co_await calling;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self) co_return false;
    if (!answer) {
        metrics.mark("auth_me_failed", {{"error", failure}});
        co_return false;
    }
    // A profile of a session the user ended meanwhile must not sign them in again.
    if (signOuts != signOuts_) co_return false;

    std::optional<std::string> email;
    bool isAdmin = false;
    // A body that is not an object, or fields of the wrong type, leave no email and isAdmin false,
    // and the state is still published as authenticated. For example, an email of 3 gives no
    // email.
    if (const nlohmann::json* profile = answer->object()) {
        if (const auto found = profile->find("email"); found != profile->end() && found->is_string()) {
            email = found->get<std::string>();
        }
        if (const auto found = profile->find("is_admin"); found != profile->end() && found->is_boolean()) {
            isAdmin = found->get<bool>();
        }
    }
    // The e-mail is the profile's, also when it has none: a cached one is not kept.
    AuthState profile = state_->copyWith({.status = AuthStatus::authenticated, .isAdmin = isAdmin, .clearError = true});
    profile.email = email;
    publish(std::move(profile));
    // Only a non-empty email is cached.
    if (email && !email->empty()) {
        QCoro::Task<> caching = cacheProfile(*email, isAdmin);
        co_await caching;
        if (!self) co_return true;
    }
    metrics.mark("auth_me_authenticated");
    // Not awaited: the policy sync runs on its own, and loadMe returns true without its result.
    syncAiPolicy(accessToken);
    co_return true;
}

QCoro::Task<bool> AuthNotifier::refresh(std::string refreshToken) {
    // Keyed by the refresh token, so a second refresh of the same token while one is pending waits
    // on the first request instead of sending again.
    std::function<QCoro::Task<bool>()> renewal = [this, refreshToken] { return renew(refreshToken); };
    QCoro::Task<bool> renewing = renewals_.run(refreshToken, std::move(renewal));
    co_return co_await renewing;
}

// Exchanges the refresh token for a new pair, stores the pair and loads the profile. The result is
// true only when all three succeed.
QCoro::Task<bool> AuthNotifier::renew(std::string refreshToken) {
    const QPointer<AuthNotifier> self(this);
    StartupMetrics& metrics = metrics_;
    const std::uint64_t signOuts = signOuts_;
    metrics.mark("auth_refresh_request_start");
    std::optional<TokenPair> tokens;
    try {
        nlohmann::json body = {{"refresh_token", std::move(refreshToken)}};
        QCoro::Task<ServiceResponse> calling = call(ServiceRequest::post("/api/auth/refresh", std::move(body)));
        tokens = tokensOf(co_await calling);
    } catch (const std::exception&) {
    }
    if (!self) co_return false;
    // Tokens that arrive after a sign-out are not stored: the user ended that session.
    if (!tokens || signOuts != signOuts_) {
        metrics.mark("auth_refresh_request_failed");
        co_return false;
    }
    QCoro::Task<> saving = saveTokens(tokens->first, tokens->second);
    co_await saving;
    if (!self) co_return false;
    QCoro::Task<bool> loading = loadMe(tokens->first);
    const bool loaded = co_await loading;
    // A stored pair whose profile load fails still counts as a failed renewal, so refreshSession
    // then signs out.
    metrics.mark(loaded ? "auth_refresh_request_end" : "auth_refresh_request_failed");
    co_return loaded;
}

QCoro::Task<bool> AuthNotifier::refreshSession() {
    const QPointer<AuthNotifier> self(this);
    // With no refresh token in the state, it gives false and does not sign out.
    if (!state_->refreshToken) co_return false;
    QCoro::Task<bool> renewing = refresh(*state_->refreshToken);
    const bool renewed = co_await renewing;
    // Logout runs only while the holder still exists; the false result is returned either way.
    if (self && !renewed) {
        QCoro::Task<> signingOut = logout();
        co_await signingOut;
    }
    co_return renewed;
}

QCoro::Task<> AuthNotifier::logout() {
    const QPointer<AuthNotifier> self(this);
    // Counted before any await, so every request already in flight sees the change when it
    // resumes.
    ++signOuts_;
    // Without a refresh token there is nothing to end at the service, and only the local stores
    // are cleared.
    if (const std::optional<std::string> refreshToken = state_->refreshToken) {
        try {
            nlohmann::json body = {{"refresh_token", *refreshToken}};
            QCoro::Task<ServiceResponse> calling = call(ServiceRequest::post("/api/auth/logout", std::move(body)));
            co_await calling;
        } catch (const std::exception&) {
            // The session ends here whatever the service says.
        }
    }
    const std::shared_ptr<TokenStore> tokens = tokens_;
    QCoro::Task<> removingAccess = tokens->remove(kAccessTokenKey);
    co_await removingAccess;
    QCoro::Task<> removingRefresh = tokens->remove(kRefreshTokenKey);
    co_await removingRefresh;
    if (!self) co_return;
    QCoro::Task<> forgetting = forgetCachedProfile();
    co_await forgetting;
    if (!self) co_return;
    // signedOut replaces the whole state instead of copying it, so no token, email or admin flag
    // carries over.
    publish(AuthState::signedOut());
}

// Writes the access token and then the refresh token. The state receives both only after both
// writes have completed.
QCoro::Task<> AuthNotifier::saveTokens(std::string accessToken, std::string refreshToken) {
    const QPointer<AuthNotifier> self(this);
    const std::shared_ptr<TokenStore> tokens = tokens_;
    QCoro::Task<> writingAccess = tokens->write(kAccessTokenKey, accessToken);
    co_await writingAccess;
    QCoro::Task<> writingRefresh = tokens->write(kRefreshTokenKey, refreshToken);
    co_await writingRefresh;
    if (!self) co_return;
    publish(state_->copyWith({.accessToken = std::move(accessToken), .refreshToken = std::move(refreshToken)}));
}

QCoro::Task<AuthNotifier::CachedProfile> AuthNotifier::readCachedProfile() {
    // A read failure is logged and gives the defaults, an empty email and not admin. bootstrap
    // then restores the tokens without an email.
    QFuture<CachedProfile> read = runInPool(storeThread_, [preferences = preferences_] {
        CachedProfile cached;
        try {
            cached.email = preferences->getString(kCachedEmailKey).value_or("");
            cached.isAdmin = preferences->getBool(kCachedIsAdminKey).value_or(false);
        } catch (const PreferencesError& error) {
            logLine(std::string("Error reading the cached profile: ") + error.what());
        }
        return cached;
    });
    co_return co_await read;
}

QCoro::Task<> AuthNotifier::cacheProfile(std::string email, bool isAdmin) {
    QFuture<void> written =
        changePreferences(storeThread_, preferences_, [email = std::move(email), isAdmin](PreferencesStore& store) {
            store.setString(kCachedEmailKey, email);
            store.setBool(kCachedIsAdminKey, isAdmin);
        });
    co_await written;
}

QCoro::Task<> AuthNotifier::forgetCachedProfile() {
    QFuture<void> removed = changePreferences(storeThread_, preferences_, [](PreferencesStore& store) {
        store.remove(kCachedEmailKey);
        store.remove(kCachedIsAdminKey);
    });
    co_await removed;
}

// When the service holds a stored policy, the local settings move to it through one setter for
// each group that aiPolicySettingsChanges reports as different. When the service has none stored,
// this desktop's settings are posted. An answer readAiPolicyRecord cannot read changes neither
// side.
QCoro::Task<> AuthNotifier::syncAiPolicy(std::string accessToken) {
    const QPointer<AuthNotifier> self(this);
    StartupMetrics& metrics = metrics_;
    metrics.mark("auth_policy_sync_start");
    try {
        QCoro::Task<ServiceResponse> calling = call(ServiceRequest::get("/api/ai/policy", accessToken));
        const ServiceResponse answer = co_await calling;
        const std::optional<AiPolicyRecord> service = readAiPolicyRecord(answer.data);
        if (self && service && service->isStored()) {
            // The service holds the user's policy: the settings follow it.
            const AiEligibilityPolicy& rules = service->eligibility;
            const AiPolicySettingsChanges changes = aiPolicySettingsChanges(*service, *settings_.state());
            // self is checked before each setter because every awaited setter gives the holder a
            // chance to be destroyed.
            if (self && changes.skipZeroProfit) {
                QCoro::Task<> setting = settings_.setSkipZeroProfitAi(rules.skipZeroProfit);
                co_await setting;
            }
            if (self && changes.profitRange) {
                QCoro::Task<> setting =
                    settings_.setAiProfitRange(rules.profitRangeEnabled, rules.profitMinUsd, rules.profitMaxUsd);
                co_await setting;
            }
            if (self && changes.potRange) {
                QCoro::Task<> setting = settings_.setAiPotRange(rules.potRangeEnabled, rules.potMinUsd, rules.potMaxUsd);
                co_await setting;
            }
            if (self && changes.reportThreshold) {
                QCoro::Task<> setting = settings_.setReportCoverageWarnThreshold(service->reportReadyThreshold);
                co_await setting;
            }
        } else if (self && service) {
            // None stored yet: the service learns the settings of this desktop.
            nlohmann::json body = aiPolicyRecordJson(AiPolicyRecord::fromSettings(*settings_.state()));
            QCoro::Task<ServiceResponse> storing =
                call(ServiceRequest::post("/api/ai/policy", std::move(body), std::move(accessToken)));
            co_await storing;
        }
    } catch (const std::exception&) {
        // The settings stay as they are; the next profile load tries again.
    }
    // Reached on every path, including failures and a destroyed holder, through the local metrics
    // reference.
    metrics.mark("auth_policy_sync_end");
}

}  // namespace feltmark
