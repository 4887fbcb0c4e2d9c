#pragma once

#include "app/services/timed_network.h"
#include "core/sync/sync_messages.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <string>

namespace feltmark {

class ServiceConnection;

// The three requests of the hand-history sync: the plan and the commit go to the web
// service with the caller's access token; uploads go to the signed addresses of the plan
// through a client of their own that sends no credentials. Lives on the interface thread.
class SyncService {
public:
    explicit SyncService(ServiceConnection& connection, ServiceTimeouts uploadTimeouts = {});

    // Raises ServiceError, or SyncPlanFormatError for an answer of another shape.
    QCoro::Task<SyncPlanResponse> plan(std::string accessToken, nlohmann::json body);
    QCoro::Task<> commit(std::string accessToken, nlohmann::json body);
    // Puts the bytes, whole, to the address. Raises ServiceError when that fails.
    QCoro::Task<> uploadFile(std::string url, QByteArray bytes);

private:
    ServiceConnection& connection_;
    TimedNetwork uploads_;
};

}  // namespace feltmark
