/*
 * Runs one HTTP exchange under a connect deadline and a transfer deadline. It turns the finished
 * reply into a ServiceResponse or a ServiceError. An exchange first waits for one of a fixed
 * number of in-flight slots, then sends the request, arms the deadline on the reply and awaits it.
 * The outcome is classified in order: an expired deadline first, then transfer errors, then a
 * missing or failing HTTP status.
 */
#include "app/services/timed_network.h"

#include "app/services/service_error.h"

#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include <string>

namespace feltmark {
namespace {

nlohmann::json decodeBody(const QByteArray& bytes) {
    // An empty body decodes to JSON null; a body that fails to parse is kept as a text string, so
    // a plain-text error page still reaches the caller.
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
    // Whole seconds print as seconds, so 30000 gives "30 s"; other values print as milliseconds,
    // so 1500 gives "1500 ms".
    return millis % 1000 == 0 ? std::to_string(millis / 1000) + " s" : std::to_string(millis) + " ms";
}

ServiceResponse readReply(QNetworkReply& reply, ReplyDeadline::Expired expired, std::chrono::milliseconds connectLimit,
                          std::chrono::milliseconds transferLimit) {
    const QNetworkReply::NetworkError error = reply.error();
    // An expired deadline decides the error, whatever the reply itself reports.
    if (expired == ReplyDeadline::Expired::connecting) {
        throw ServiceError::connectionFailed("No connection to the service within " + durationText(connectLimit));
    }
    if (expired == ReplyDeadline::Expired::transferring) {
        throw ServiceError::noResponse("The service did not answer within " + durationText(transferLimit));
    }
    if (isTransferError(error)) {
        const std::string message = reply.errorString().toStdString();
        throw isConnectionError(error) ? ServiceError::connectionFailed(message) : ServiceError::noResponse(message);
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply with no status attribute got no HTTP answer at all.
    if (!status.isValid()) throw ServiceError::noResponse(reply.errorString().toStdString());
    const int code = status.toInt();
    nlohmann::json body = decodeBody(reply.readAll());
    // The decoded body travels with a bad status, so callers can read the service's error payload.
    if (code < 200 || code > 299) throw ServiceError::badStatus(code, std::move(body));
    return ServiceResponse{code, std::move(body)};
}

}  // namespace

TimedNetwork::TimedNetwork(ServiceTimeouts timeouts) : timeouts_(timeouts), network_(new QNetworkAccessManager) {}

QCoro::Task<ServiceResponse> TimedNetwork::exchange(QNetworkRequest request, QByteArray method, QByteArray body,
                                                    std::chrono::milliseconds transferLimit) {
    // Timed only once the request has a connection of its own to go out on.
    QCoro::Task<RequestSlots::Slot> waiting = inFlight_.acquire();
    // The slot is kept as a local for the whole exchange, including reading the reply.
    const RequestSlots::Slot slot = co_await waiting;
    const LaterPtr<QNetworkReply> reply(network_->sendCustomRequest(request, method, body));
    // The deadline is armed only after the request is sent, so time spent waiting for a slot is
    // never charged to it.
    const ReplyDeadline deadline(*reply, timeouts_.connect, transferLimit);
    QNetworkReply* pending = reply.get();
    co_await pending;
    co_return readReply(*reply, deadline.expired(), timeouts_.connect, transferLimit);
}

}  // namespace feltmark
