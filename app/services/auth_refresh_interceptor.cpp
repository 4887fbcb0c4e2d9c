/*
 * Decides which failed service requests trigger a session renewal, and shares one renewal among
 * concurrent callers through a SharedRun.
 */
#include "app/services/auth_refresh_interceptor.h"

#include "app/services/service_error.h"
#include "app/services/service_request.h"

#include <array>
#include <string_view>

namespace feltmark {
namespace {

QCoro::Task<bool> refreshSessionOf(QPointer<ServiceAuth> auth) {
    // The auth object may be destroyed before the shared renewal starts; that counts as a failed
    // renewal.
    if (!auth) co_return false;
    QCoro::Task<bool> refreshing = auth->refreshSession();
    co_return co_await refreshing;
}

bool isSessionPath(std::string_view path) {
    // Matching is by substring, so a path such as "/v1/auth/refresh" is also excluded.
    static constexpr std::array<std::string_view, 4> paths = {"/auth/login", "/auth/register", "/auth/refresh",
                                                              "/auth/logout"};
    for (const std::string_view session : paths) {
        if (path.find(session) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

AuthRefreshInterceptor::AuthRefreshInterceptor(ServiceAuth* auth) : auth_(auth) {}

bool AuthRefreshInterceptor::handles(const ServiceError& error, const ServiceRequest& request) const {
    // Checking request.retried stops a resend that again gets a 401 from renewing a second time.
    return error.kind() == ServiceError::Kind::badStatus && error.status() == 401 && !request.retried &&
           !isSessionPath(request.path);
}

QCoro::Task<std::optional<std::string>> AuthRefreshInterceptor::renewedToken() {
    const QPointer<ServiceAuth> auth = auth_;
    std::function<QCoro::Task<bool>()> refresh = [auth] { return refreshSessionOf(auth); };
    // Every caller uses the same empty key, so callers that arrive while a renewal runs join it
    // instead of starting another.
    QCoro::Task<bool> renewing = refreshOnce_.run(std::string(), std::move(refresh));
    const bool renewed = co_await renewing;
    // auth is checked again because it may have been destroyed while the renewal was awaited.
    if (!renewed || !auth) co_return std::nullopt;
    co_return auth->accessToken();
}

}  // namespace feltmark
