#pragma once

#include "app/services/auth_refresh_interceptor.h"
#include "app/services/service_error.h"
#include "app/services/service_request.h"
#include "app/services/timed_network.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

namespace feltmark {

class ServiceAuth;

// The HTTP client of the web service for one base URL: JSON bodies, no headers of its
// own, the time-outs of ServiceTimeouts, and the token renewal of AuthRefreshInterceptor.
// Made with std::make_shared; every call keeps its client alive until it ends, so a
// client that was replaced still finishes what it started. Lives on the interface thread.
class ServiceClient : public std::enable_shared_from_this<ServiceClient> {
public:
    explicit ServiceClient(std::string baseUrl, ServiceTimeouts timeouts = {}, ServiceAuth* auth = nullptr);
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    const std::string& baseUrl() const { return baseUrl_; }
    void setAuth(ServiceAuth* auth) { interceptor_.setAuth(auth); }

    // Sends the request and gives the answer; raises ServiceError for a status outside
    // 200–299 or a failed transfer. A 401 answer is first handled by the interceptor.
    QCoro::Task<ServiceResponse> send(ServiceRequest request);
    // The same without the interceptor: the answer as it comes.
    QCoro::Task<ServiceResponse> sendPlain(ServiceRequest request);

private:
    std::string baseUrl_;
    TimedNetwork network_;
    AuthRefreshInterceptor interceptor_;
};

}  // namespace feltmark
