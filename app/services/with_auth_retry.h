#pragma once

#include "app/services/service_auth.h"
#include "app/services/service_error.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace feltmark {

// Runs a call that needs the access token, with one more round of renewal on top of the
// client's own: when the call still fails with 401, the session is renewed and the call
// runs once more with the new token. Without a token it fails with `noTokenMessage`;
// every other failure, and a renewal that fails or leaves no token, gives the first error.
template <typename T>
QCoro::Task<T> withAuthRetry(ServiceAuth& auth, std::function<QCoro::Task<T>(std::string accessToken)> call,
                             std::string noTokenMessage = "No access token") {
    const QPointer<ServiceAuth> session(&auth);
    const std::optional<std::string> token = auth.accessToken();
    if (!token) throw std::runtime_error(noTokenMessage);
    std::exception_ptr unauthorized;
    try {
        QCoro::Task<T> first = call(*token);
        co_return co_await first;
    } catch (const ServiceError& error) {
        if (error.kind() != ServiceError::Kind::badStatus || error.status() != 401) throw;
        unauthorized = std::current_exception();
    }
    if (!session) std::rethrow_exception(unauthorized);
    QCoro::Task<bool> renewing = session->refreshSession();
    const bool renewed = co_await renewing;
    const std::optional<std::string> renewedToken = session ? session->accessToken() : std::nullopt;
    if (!renewed || !renewedToken) std::rethrow_exception(unauthorized);
    QCoro::Task<T> second = call(*renewedToken);
    co_return co_await second;
}

}  // namespace feltmark
