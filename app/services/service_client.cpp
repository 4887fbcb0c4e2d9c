#include "app/services/service_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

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

nlohmann::json decodeBody(const QByteArray& bytes) {
    if (bytes.isEmpty()) return nullptr;
    nlohmann::json decoded = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (decoded.is_discarded()) return bytes.toStdString();
    return decoded;
}

// Failures of the transfer itself (below the HTTP status errors in Qt's numbering).
bool isTransferError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

bool isConnectionError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

std::string durationText(std::chrono::milliseconds limit) {
    const auto millis = limit.count();
    return millis % 1000 == 0 ? std::to_string(millis / 1000) + " s" : std::to_string(millis) + " ms";
}

ServiceResponse readReply(QNetworkReply& reply, ReplyDeadline::Expired expired, const ServiceTimeouts& timeouts,
                          std::chrono::milliseconds transferLimit) {
    const QNetworkReply::NetworkError error = reply.error();
    if (expired == ReplyDeadline::Expired::connecting) {
        throw ServiceError::connectionFailed("No connection to the service within " + durationText(timeouts.connect));
    }
    if (expired == ReplyDeadline::Expired::transferring) {
        throw ServiceError::noResponse("The service did not answer within " + durationText(transferLimit));
    }
    if (isTransferError(error)) {
        const std::string message = reply.errorString().toStdString();
        throw isConnectionError(error) ? ServiceError::connectionFailed(message) : ServiceError::noResponse(message);
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw ServiceError::noResponse(reply.errorString().toStdString());
    const int code = status.toInt();
    nlohmann::json body = decodeBody(reply.readAll());
    if (code < 200 || code > 299) throw ServiceError::badStatus(code, std::move(body));
    return ServiceResponse{code, std::move(body)};
}

}  // namespace

ServiceClient::ServiceClient(std::string baseUrl, ServiceTimeouts timeouts, ServiceAuth* auth)
    : baseUrl_(std::move(baseUrl)),
      timeouts_(timeouts),
      network_(new QNetworkAccessManager),
      interceptor_(auth) {}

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
    // Timed only once the request has a connection of its own to go out on.
    QCoro::Task<RequestSlots::Slot> waiting = inFlight_.acquire();
    const RequestSlots::Slot slot = co_await waiting;
    QNetworkRequest http(urlOf(baseUrl_, request));
    if (!request.bearerToken.empty()) {
        http.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(request.bearerToken));
    }
    QByteArray body;
    if (request.body) {
        body = QByteArray::fromStdString(request.body->dump());
        http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    const LaterPtr<QNetworkReply> reply(
        network_->sendCustomRequest(http, QByteArray::fromStdString(request.method), body));
    const std::chrono::milliseconds transferLimit = request.longCall ? timeouts_.longCall : timeouts_.receive;
    const ReplyDeadline deadline(*reply, timeouts_.connect, transferLimit);
    QNetworkReply* pending = reply.get();
    co_await pending;
    co_return readReply(*reply, deadline.expired(), timeouts_, transferLimit);
}

}  // namespace feltmark
