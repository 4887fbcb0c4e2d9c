/*
 * Sends the sync plan and the commit as JSON POSTs through the shared service client, with the
 * access token as bearer. Upload bytes go out as a plain PUT on this service's own timed network,
 * and its receive time-out bounds each upload.
 */
#include "app/services/sync_service.h"

#include "app/services/service_connection.h"

#include <QNetworkRequest>
#include <QUrl>

namespace feltmark {

SyncService::SyncService(ServiceConnection& connection, ServiceTimeouts uploadTimeouts)
    : connection_(connection), uploads_(uploadTimeouts) {}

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
    // The commit's answer body is discarded; success means only that the send completed without
    // raising.
    co_await sending;
}

QCoro::Task<> SyncService::uploadFile(std::string url, QByteArray bytes) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    // The content length is set from the whole buffer, so the PUT goes out with a known size.
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    QCoro::Task<ServiceResponse> putting =
        uploads_.exchange(std::move(request), "PUT", std::move(bytes), uploads_.timeouts().receive);
    co_await putting;
}
}  // namespace feltmark
