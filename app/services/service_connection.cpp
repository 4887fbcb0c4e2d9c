/*
 * Keeps client_ in step with the settings' base URL. It follows the current state at construction
 * and on every state change, and a changed URL makes a new client that carries the current auth.
 */
#include "app/services/service_connection.h"

#include "app/providers/settings_provider.h"
#include "app/services/service_auth.h"

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace feltmark {

ServiceConnection::ServiceConnection(SettingsNotifier& settings, ServiceTimeouts timeouts, QObject* parent)
    : QObject(parent), settings_(settings), timeouts_(timeouts) {
    follow(settings.state()->apiBaseUrl);
    connect(&settings, &SettingsNotifier::stateChanged, this,
            [this](const SettingsStatePtr& state) { follow(state->apiBaseUrl); });
}

void ServiceConnection::follow(const std::string& baseUrl) {
    // The same URL keeps the existing client, so an unrelated settings change does not drop a
    // renewal in progress.
    if (client_ && client_->baseUrl() == baseUrl) return;
    client_ = std::make_shared<ServiceClient>(baseUrl, timeouts_, auth_.data());
}

void ServiceConnection::setAuth(ServiceAuth* auth) {
    auth_ = auth;
    client_->setAuth(auth);
}

QCoro::Task<std::shared_ptr<ServiceClient>> ServiceConnection::client() {
    if (!settings_.isLoaded()) {
        const QPointer<ServiceConnection> self(this);
        auto loaded = qCoro(&settings_, &SettingsNotifier::stateChanged);
        co_await loaded;
        // The connection may be destroyed while it waits; the guard stops the code from touching a
        // dead this.
        if (!self) throw std::runtime_error("The service connection is closed");
    }
    // A copy: GCC 12 moves from a member named in co_return.
    std::shared_ptr<ServiceClient> client = client_;
    co_return client;
}

}  // namespace feltmark
