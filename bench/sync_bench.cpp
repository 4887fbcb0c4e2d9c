// Hand-history sync against a running feltmark-server: a first run that uploads every
// file of the folder, then a second run with nothing changed.
// Usage: sync_bench BASE_URL FOLDER WORK_DIR
// Prints sync.first_run_files_per_s, sync.noop_vs_first and the parts they are made of.
#include "app/providers/settings_provider.h"
#include "app/providers/sync_provider.h"
#include "app/services/cache_database.h"
#include "app/services/service_auth.h"
#include "app/services/service_client.h"
#include "app/services/service_connection.h"
#include "app/services/sync_runner.h"
#include "app/services/sync_service.h"
#include "bench/bench_util.h"
#include "core/crypto/encoding.h"
#include "core/crypto/random.h"
#include "core/services/preferences_store.h"
#include "core/sync/sync_identity.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

using namespace feltmark;

namespace {

// A session that holds one access token and cannot renew it.
class FixedTokenAuth final : public ServiceAuth {
public:
    // The token is held as given for the object's lifetime.
    explicit FixedTokenAuth(std::string token) : token_(std::move(token)) {}
    std::optional<std::string> accessToken() const override { return token_; }
    // Never renews, so an expired or refused token makes the sync fail instead of signing in
    // again.
    QCoro::Task<bool> refreshSession() override { co_return false; }

private:
    std::string token_;
};

// The access token of a new account; the failure's text when there is none (QCoro's
// waitFor never returns from a task that throws).
QCoro::Task<std::string> registerAccount(std::string baseUrl, std::string& failure) {
    auto client = std::make_shared<ServiceClient>(baseUrl);
    // Four random bytes in hex make a new address for each run, so repeated runs against the same
    // server register distinct accounts.
    const std::string email = "sync-bench-" + toHex(randomBytes(4)) + "@example.com";
    try {
        QCoro::Task<ServiceResponse> sending = client->sendPlain(
            ServiceRequest::post("/api/auth/register", {{"email", email}, {"password", "benchmark password"}}));
        const ServiceResponse answer = co_await sending;
        co_return answer.data.at("access_token").get<std::string>();
    } catch (const std::exception& error) {
        // The error text goes to `failure`, and the coroutine then returns an empty string, which
        // the caller treats as a failed registration.
        failure = error.what();
    }
    co_return std::string();
}

// One session per hand-history file: the sync reads only their paths.
SessionListPtr sessionsOf(const std::filesystem::path& folder) {
    std::vector<Session> sessions;
    // Not recursive, and the order follows the directory listing; only files ending in ".txt" are
    // taken.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt") continue;
        Session session;
        // The file name serves as both the session id and its filename; only the path is read by
        // the sync.
        session.id = entry.path().filename().string();
        session.filename = session.id;
        session.filePath = entry.path().string();
        sessions.push_back(std::move(session));
    }
    return SessionList::make(std::move(sessions));
}

int run(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: sync_bench BASE_URL FOLDER WORK_DIR\n";
        return 2;
    }
    const std::string baseUrl = argv[1];
    const std::filesystem::path folder = std::filesystem::absolute(argv[2]);
    const std::filesystem::path work = argv[3];
    std::filesystem::create_directories(work);

    auto preferences = std::make_shared<FilePreferencesStore>(work / "preferences.json");
    preferences->setString("api_base_url", baseUrl);
    // The folder is stored as the last hand-history folder as well as being listed into sessions
    // below.
    preferences->setString(kLastHandHistoryDirKey, folder.string());
    SettingsNotifier settings(preferences);
    ServiceConnection connection(settings);
    std::string failure;
    const std::string token = QCoro::waitFor(registerAccount(baseUrl, failure));
    if (token.empty()) throw std::runtime_error("registration failed: " + failure);
    FixedTokenAuth auth(token);
    HandHistoryCacheOptions cacheOptions;
    cacheOptions.databasePath = work / "feltmark.db";
    CacheDatabase cache(std::move(cacheOptions));
    QThreadPool workers;
    SyncNotifier status;
    SyncService service(connection);
    const SessionListPtr sessions = sessionsOf(folder);
    // The provider returns the same list on every call, so the second run sees exactly the files
    // of the first.
    SyncRunner runner(status, service, auth, cache, preferences, workers, [sessions] { return sessions; });
    // Enabled before the first run.
    status.setEnabled(true);

    // Times one startSyncIfReady on the wall clock, then throws unless the phase is done and every
    // listed file counts as synced, so a partial sync is never reported.
    auto timedRun = [&] {
        const auto start = std::chrono::steady_clock::now();
        QCoro::waitFor(runner.startSyncIfReady());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const SyncStatus& outcome = *status.state();
        if (outcome.phase != SyncPhase::done || outcome.syncedFiles != static_cast<int>(sessions->size())) {
            throw std::runtime_error("the sync did not complete: " + outcome.message.value_or("no message"));
        }
        return elapsed.count();
    };
    const double first = timedRun();
    // Nothing changed between the runs; for example, 0.5 s against a 10 s first run reports 0.05.
    const double noop = timedRun();
    const auto files = static_cast<double>(sessions->size());
    bench::report("sync.first_run_files_per_s", files / first);
    bench::report("sync.noop_vs_first", noop / first);
    bench::report("sync.first_run_s", first);
    bench::report("sync.noop_run_s", noop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object exists for the whole run, before any Qt service object is made or any
    // QCoro::waitFor is called.
    QCoreApplication app(argc, argv);
    try {
        // A thrown error exits with 1, while wrong usage returns 2 from run.
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "sync_bench: " << error.what() << "\n";
        return 1;
    }
}
