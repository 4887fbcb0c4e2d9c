#pragma once

#include <memory>
#include <optional>
#include <string>

namespace feltmark {

struct AuthStateChanges;

// Where the account session stands, in this order.
enum class AuthStatus { checking, authenticated, unauthenticated };

// The signed-in account and its tokens. Signing out replaces the whole value, since a
// copy can never empty the e-mail or a token.
struct AuthState {
    AuthStatus status = AuthStatus::checking;
    // From the profile.
    std::optional<std::string> email{};
    bool isAdmin = false;
    // The bearer token (a JWT) of authenticated calls, and the token that buys a new pair.
    std::optional<std::string> accessToken{};
    std::optional<std::string> refreshToken{};
    // Message of the last failed login or registration.
    std::optional<std::string> error{};

    // Before the saved session has been looked at.
    static AuthState initial() { return {}; }
    static AuthState signedOut() { return AuthState{.status = AuthStatus::unauthenticated}; }

    AuthState copyWith(const AuthStateChanges& changes) const;

    bool operator==(const AuthState&) const = default;
};

// The fields copyWith changes: an absent field keeps the old value, a given error
// replaces the old one, and clearError empties it (unless an error is given).
struct AuthStateChanges {
    std::optional<AuthStatus> status{};
    std::optional<std::string> email{};
    std::optional<bool> isAdmin{};
    std::optional<std::string> accessToken{};
    std::optional<std::string> refreshToken{};
    std::optional<std::string> error{};
    bool clearError = false;
};

using AuthStatePtr = std::shared_ptr<const AuthState>;

}  // namespace feltmark
