#include "app/services/service_client.h"

#include <QNetworkRequest>
#include <QUrl>

#include <exception>

namespace feltmark {
namespace {

QUrl urlOf(const std::string& baseUrl, const ServiceRequest& request) {
    std::string base = baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    QUrl url(QString::fromStdString(base + request.path));
    if (!request.query.empty()) {
        // Percent-encoded by hand: QUrlQuery would leave "+" as it is, which servers read
        // as a space.
        QByteArray query;
        for (const auto& [key, value] : request.query) {
            if (!query.isEmpty()) query += '&';
            query += QUrl::toPercentEncoding(QString::fromStdString(key)) + '=' +
                     QUrl::toPercentEncoding(QString::fromStdString(value));
        }
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    return url;
}

}  // namespace

ServiceClient::ServiceClient(std::string baseUrl, ServiceTimeouts timeouts, ServiceAuth* auth)
    : baseUrl_(std::move(baseUrl)), network_(timeouts), interceptor_(auth) {}

// Tasks are bound to a name before they are awaited, here and in every caller: GCC 12
// loses the result of a task that completes at once when it is awaited as a temporary.
QCoro::Task<ServiceResponse> ServiceClient::send(ServiceRequest request) {
    const std::shared_ptr<ServiceClient> self = shared_from_this();
    std::exception_ptr unauthorized;
    try {
        QCoro::Task<ServiceResponse> sending = sendPlain(request);
        co_return co_await sending;
    } catch (const ServiceError& error) {
        if (!interceptor_.handles(error, request)) throw;
        unauthorized = std::current_exception();
    }
    QCoro::Task<std::optional<std::string>> renewing = interceptor_.renewedToken();
    const std::optional<std::string> token = co_await renewing;
    if (!token) std::rethrow_exception(unauthorized);
    // The resend bypasses the interceptor: its own 401 reaches the caller.
    request.bearerToken = *token;
    request.retried = true;
    QCoro::Task<ServiceResponse> resending = sendPlain(std::move(request));
    co_return co_await resending;
}

QCoro::Task<ServiceResponse> ServiceClient::sendPlain(ServiceRequest request) {
    const std::shared_ptr<ServiceClient> self = shared_from_this();
    QNetworkRequest http(urlOf(baseUrl_, request));
    if (!request.bearerToken.empty()) {
        http.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(request.bearerToken));
    }
    QByteArray body;
    if (request.body) {
        body = QByteArray::fromStdString(request.body->dump());
        http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    const std::chrono::milliseconds transferLimit =
        request.longCall ? network_.timeouts().longCall : network_.timeouts().receive;
    QCoro::Task<ServiceResponse> exchanging =
        network_.exchange(std::move(http), QByteArray::fromStdString(request.method), std::move(body), transferLimit);
    co_return co_await exchanging;
}

}  // namespace feltmark
