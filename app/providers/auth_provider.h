#pragma once

#include "app/services/service_auth.h"
#include "app/services/service_request.h"
#include "app/services/shared_run.h"
#include "core/auth/auth_state.h"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace feltmark {

class PreferencesStore;
class ServiceConnection;
class SettingsNotifier;
class StartupMetrics;
class TokenStore;

// The account session as one published value: sign-in and registration, the bearer
// tokens and their renewal, the profile, logout, and the AI policy kept in step with the
// service after every profile load. A saved session counts as signed in at once and is
// checked against the service in the background. Failures become state, never
// exceptions. Lives on the interface thread.
class AuthNotifier : public ServiceAuth {
    Q_OBJECT

public:
    // Secure store keys of the tokens, and preferences keys of the cached profile.
    static constexpr const char* kAccessTokenKey = "access_token";
    static constexpr const char* kRefreshTokenKey = "refresh_token";
    static constexpr const char* kCachedEmailKey = "auth_cached_email";
    static constexpr const char* kCachedIsAdminKey = "auth_cached_is_admin";

    // Starts restoring the saved session without waiting for it. The service connection,
    // settings and metrics must outlive the holder.
    AuthNotifier(ServiceConnection& service, SettingsNotifier& settings, std::shared_ptr<TokenStore> tokens,
                 std::shared_ptr<PreferencesStore> preferences, StartupMetrics& metrics, QObject* parent = nullptr);
    // Finishes the preferences writes already started.
    ~AuthNotifier() override;

    const AuthStatePtr& state() const { return state_; }
    std::optional<std::string> accessToken() const override { return state_->accessToken; }

    // Sign in, or create an account and sign in; a failure is published as the error
    // "Login failed" or "Registration failed".
    QCoro::Task<> login(std::string email, std::string password);
    QCoro::Task<> registerAccount(std::string email, std::string password);
    // Renews the token pair; signs out and gives false when that fails.
    QCoro::Task<bool> refreshSession() override;
    // Ends the session at the service (whatever it answers) and here.
    QCoro::Task<> logout();

signals:
    void stateChanged(const feltmark::AuthStatePtr& state);

private:
    struct CachedProfile {
        std::string email;
        bool isAdmin = false;
    };

    QCoro::Task<> bootstrap();
    QCoro::Task<> verifySessionInBackground(std::string accessToken, std::string refreshToken);
    QCoro::Task<> signIn(std::string path, std::string email, std::string password, std::string failure);
    QCoro::Task<bool> loadMe(std::string accessToken);
    QCoro::Task<bool> refresh(std::string refreshToken);
    QCoro::Task<bool> renew(std::string refreshToken);
    QCoro::Task<> saveTokens(std::string accessToken, std::string refreshToken);
    QCoro::Task<> cacheProfile(std::string email, bool isAdmin);
    QCoro::Task<CachedProfile> readCachedProfile();
    QCoro::Task<> forgetCachedProfile();
    QCoro::Task<> syncAiPolicy(std::string accessToken);
    QCoro::Task<ServiceResponse> call(ServiceRequest request);
    void publish(AuthState state);

    ServiceConnection& service_;
    SettingsNotifier& settings_;
    std::shared_ptr<TokenStore> tokens_;
    std::shared_ptr<PreferencesStore> preferences_;
    StartupMetrics& metrics_;
    // The preferences store is used off the interface thread, one call after another.
    QThreadPool storeThread_;
    AuthStatePtr state_;
    // Renewals of one refresh token share one request: the service takes a token it
    // has seen before as stolen and ends the whole sign-in.
    SharedRun renewals_;
    // Counts sign-outs; an answer that arrives after one belongs to the ended session.
    std::uint64_t signOuts_ = 0;
};

}  // namespace feltmark
