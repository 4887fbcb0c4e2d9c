#include "app/services/sync_service.h"

#include "app/services/service_connection.h"
#include "app/services/service_error.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

namespace feltmark {

SyncService::SyncService(ServiceConnection& connection, ServiceTimeouts uploadTimeouts)
    : connection_(connection), uploadTimeouts_(uploadTimeouts), uploads_(new QNetworkAccessManager) {}

QCoro::Task<SyncPlanResponse> SyncService::plan(std::string accessToken, nlohmann::json body) {
    QCoro::Task<std::shared_ptr<ServiceClient>> connecting = connection_.client();
    const std::shared_ptr<ServiceClient> client = co_await connecting;
    QCoro::Task<ServiceResponse> sending =
        client->send(ServiceRequest::post("/api/sync/plan", std::move(body), std::move(accessToken)));
    const ServiceResponse answer = co_await sending;
    co_return readSyncPlanResponse(answer.data);
}

QCoro::Task<> SyncService::commit(std::string accessToken, nlohmann::json body) {
    QCoro::Task<std::shared_ptr<ServiceClient>> connecting = connection_.client();
    const std::shared_ptr<ServiceClient> client = co_await connecting;
    QCoro::Task<ServiceResponse> sending =
        client->send(ServiceRequest::post("/api/sync/commit", std::move(body), std::move(accessToken)));
    co_await sending;
}

QCoro::Task<> SyncService::uploadFile(std::string url, QByteArray bytes) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    const LaterPtr<QNetworkReply> reply(uploads_->put(request, bytes));
    const ReplyDeadline deadline(*reply, uploadTimeouts_.connect, uploadTimeouts_.receive);
    QNetworkReply* pending = reply.get();
    co_await pending;
    if (deadline.expired() == ReplyDeadline::Expired::connecting) {
        throw ServiceError::connectionFailed("No connection to the upload address in time");
    }
    if (deadline.expired() == ReplyDeadline::Expired::transferring) {
        throw ServiceError::noResponse("The upload address did not answer in time");
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw ServiceError::noResponse(reply->errorString().toStdString());
    if (status.toInt() < 200 || status.toInt() > 299) {
        throw ServiceError::badStatus(status.toInt(), reply->readAll().toStdString());
    }
}

}  // namespace feltmark
