#pragma once

#include "app/services/reply_deadline.h"
#include "app/services/service_client.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace feltmark {

class ServiceAuth;
class SettingsNotifier;

// The application's one service client, built from the base URL of the settings and
// rebuilt when that changes. Calls under way finish on the client that started them; a
// new client starts without a renewal in progress.
class ServiceConnection : public QObject {
    Q_OBJECT

public:
    explicit ServiceConnection(SettingsNotifier& settings, ServiceTimeouts timeouts = {}, QObject* parent = nullptr);

    // The client for the settings as they stand (the default base URL until the stored
    // settings are in).
    const std::shared_ptr<ServiceClient>& current() const { return client_; }
    // The client for the stored base URL: waits for the stored settings first, so that
    // no call of the start goes to the default address by mistake.
    QCoro::Task<std::shared_ptr<ServiceClient>> client();

    // The session whose tokens the clients renew.
    void setAuth(ServiceAuth* auth);

private:
    void follow(const std::string& baseUrl);

    SettingsNotifier& settings_;
    ServiceTimeouts timeouts_;
    QPointer<ServiceAuth> auth_;
    std::shared_ptr<ServiceClient> client_;
};

}  // namespace feltmark
