#pragma once

#include "app/app_container.h"
#include "app/services/service_client.h"
#include "app/services/token_store.h"
#include "core/crypto/encoding.h"
#include "core/crypto/random.h"
#include "core/services/startup_metrics.h"
#include "tests/app/app_test_support.h"
#include "tests/app/support/test_service_server.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace feltmark::testing {

// How long a test waits for the service, the keyring or a background step before it
// fails: far beyond their usual time, for a machine that is busy with other builds.
constexpr int kServiceWaitMs = 20'000;

// One test's service world: a workspace (preferences, cache path, a recording startup
// metrics run), a feltmark-server of its own that the preferences point the app at, and
// keyring entries of its own (a fresh service name), so that tests share nothing.
// Needs the process's TestSessionBus (FELTMARK_SERVICE_TEST_MAIN).
struct ServiceFixture {
    TestWorkspace workspace;
    TestServiceServer server;
    std::string keyringService = "feltmark-test-" + toHex(randomBytes(6));

    explicit ServiceFixture(std::vector<std::string> serverArgs = {}) : server(std::move(serverArgs)) {
        workspace.preferences->setString("api_base_url", server.baseUrl());
    }

    // A token store on this fixture's keyring entries, as the next start of the app opens it.
    std::shared_ptr<TokenStore> tokenStore() const { return std::make_shared<TokenStore>(keyringService); }

    // A container as the app builds it, on this fixture's preferences, metrics and keyring
    // entries. Each call is a new start of the app.
    std::unique_ptr<AppContainer> startApp() const {
        AppContainerOptions options;
        options.databasePath = workspace.databasePath();
        options.preferences = workspace.preferences;
        options.metrics = workspace.metrics.get();
        options.tokens = tokenStore();
        return std::make_unique<AppContainer>(std::move(options));
    }

    // A client of the server without any session.
    std::shared_ptr<ServiceClient> plainClient() const { return std::make_shared<ServiceClient>(server.baseUrl()); }

    // Sends one request straight to the server and gives its answer.
    ServiceResponse send(ServiceRequest request) const { return finish(plainClient()->sendPlain(std::move(request))); }

    // Names of the startup marks recorded so far, in order.
    std::vector<std::string> markNames() const {
        std::vector<std::string> names;
        for (const nlohmann::json& event : workspace.metrics->events()) names.push_back(event.at("name"));
        return names;
    }
    // The data of the last mark of this name; none when there is no such mark.
    std::optional<nlohmann::json> markData(const std::string& name) const {
        std::optional<nlohmann::json> data;
        for (const nlohmann::json& event : workspace.metrics->events()) {
            if (event.at("name") == name) data = event.value("data", nlohmann::json::object());
        }
        return data;
    }
};

}  // namespace feltmark::testing
