#pragma once

#include "app/services/service_auth.h"
#include "app/services/shared_run.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace feltmark {

class ServiceError;
struct ServiceRequest;

// The service client's one interceptor. A 401 answer renews the session, once for all
// the requests that meet a 401 while that renewal runs, and the request then goes out
// again with the new token. The answers of the sign-in, renewal and logout paths and of
// a resend pass on unchanged: logout is itself part of a failed renewal, which would
// otherwise wait for itself.
class AuthRefreshInterceptor {
public:
    explicit AuthRefreshInterceptor(ServiceAuth* auth);

    void setAuth(ServiceAuth* auth) { auth_ = auth; }

    // Whether this failure of this request is answered by a renewal.
    bool handles(const ServiceError& error, const ServiceRequest& request) const;

    // Renews the session, or joins the renewal under way; gives the access token to send
    // again with, none when the renewal failed or left no token.
    QCoro::Task<std::optional<std::string>> renewedToken();

private:
    QPointer<ServiceAuth> auth_;
    SharedRun refreshOnce_;
};

}  // namespace feltmark
