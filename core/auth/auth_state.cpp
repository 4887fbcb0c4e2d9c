/*
 * Builds a copy of an AuthState in which only the fields present in the changes are replaced.
 */
#include "core/auth/auth_state.h"

namespace feltmark {

AuthState AuthState::copyWith(const AuthStateChanges& changes) const {
    AuthState copy = *this;
    if (changes.status) copy.status = *changes.status;
    if (changes.email) copy.email = changes.email;
    if (changes.isAdmin) copy.isAdmin = *changes.isAdmin;
    if (changes.accessToken) copy.accessToken = changes.accessToken;
    if (changes.refreshToken) copy.refreshToken = changes.refreshToken;
    // Clearing runs before assignment, so a given error still wins when clearError is also set.
    if (changes.clearError) copy.error.reset();
    if (changes.error) copy.error = changes.error;
    return copy;
}

}  // namespace feltmark
