// Measures the hand-summary upload from the queue to the web service: a local
// feltmark-server on a fresh data folder, a signed-in app, and the summaries of a
// generated folder queued and uploaded batch by batch until the service holds them all.
// Prints "sync.summaries_per_s VALUE".
//   summary_upload_bench [HANDS]   (default 20,000)
// The server is FELTMARK_BIN/feltmark-server (set by bench/run), else the one beside
// this program. Preferences, database and tokens are the run's own: the keyring is not
// used, so the tokens stay in memory.
#include "app/app_container.h"
#include "app/providers/auth_provider.h"
#include "app/providers/hand_summary_uploader_provider.h"
#include "app/services/json_settings_format.h"
#include "app/services/qsettings_preferences_store.h"
#include "app/services/service_connection.h"
#include "app/services/token_store.h"
#include "bench/bench_util.h"
#include "cli/hhgen/corpus_writer.h"
#include "core/db/sqlite.h"
#include "core/services/file_service.h"
#include "core/services/startup_metrics.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

using namespace feltmark;

namespace {

constexpr std::size_t kChunk = 5'000;  // below the queue's row limit, which would drop the rest

// QCoro's waitFor never returns when the task throws, so the task is awaited here.
QCoro::Task<bool> captured(QCoro::Task<> task, std::exception_ptr& error) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}

void finish(QCoro::Task<> task) {
    std::exception_ptr error;
    QCoro::waitFor(captured(std::move(task), error));
    if (error) std::rethrow_exception(error);
}

QCoro::Task<> readTotal(std::shared_ptr<ServiceClient> client, std::string accessToken, std::int64_t& total) {
    QCoro::Task<ServiceResponse> asking =
        client->send(ServiceRequest::get("/api/ai/hand-summaries/stats", std::move(accessToken)));
    const ServiceResponse answer = co_await asking;
    total = answer.data.at("total").get<std::int64_t>();
}

// How many hands the service holds summaries of.
std::int64_t summariesAtService(std::shared_ptr<ServiceClient> client, std::string accessToken) {
    std::int64_t total = 0;
    finish(readTotal(std::move(client), std::move(accessToken), total));
    return total;
}

template <typename Done>
void waitUntil(Done done, std::chrono::seconds limit, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    QTimer wake;  // so that the deadline is looked at even when nothing else happens
    wake.start(100);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(std::string("timed out: ") + what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

QString serverProgram() {
    const QByteArray bin = qgetenv("FELTMARK_BIN");
    const QString folder = bin.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(bin);
    return folder + "/feltmark-server";
}

// feltmark-server on a free loopback port; gives its base URL.
std::string startServer(QProcess& server, const QString& dataDir) {
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(serverProgram(), {"serve", "--host", "127.0.0.1", "--port", "0", "--data-dir", dataDir,
                                   "--access-log=false"});
    if (!server.waitForStarted()) throw std::runtime_error("feltmark-server did not start");
    static const QRegularExpression listening(R"(listening on (http://[^ ]*:\d+) )");
    QByteArray output;
    while (server.waitForReadyRead(10'000)) {
        output += server.readAll();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) return match.captured(1).toStdString();
    }
    throw std::runtime_error("feltmark-server did not start listening:\n" + output.toStdString());
}

std::vector<HandPtr> generatedHands(const std::filesystem::path& folder, std::uint64_t count) {
    hhgen::CorpusOptions options;
    options.hands = count;
    options.files = std::max<std::uint64_t>(1, count / 500);
    options.seed = 20;
    options.out = folder;
    hhgen::writeCorpus(options);
    std::vector<HandPtr> hands;
    for (const Session& session : FileService(options.hero).loadHandHistoryDirectory(folder).get()) {
        hands.insert(hands.end(), session.hands.begin(), session.hands.end());
    }
    return hands;
}

std::int64_t queuedRows(db::Connection& db) {
    db::Statement count = db.prepare("SELECT COUNT(*) FROM ai_hand_summary_queue");
    return count.step() ? count.integer(0) : 0;
}

int run(std::uint64_t handCount) {
    QTemporaryDir work;
    if (!work.isValid()) throw std::runtime_error("no temporary folder");
    const std::filesystem::path root = work.path().toStdString();

    QProcess server;
    const std::string baseUrl = startServer(server, QString::fromStdString((root / "server").string()));
    const std::vector<HandPtr> hands = generatedHands(root / "hands", handCount);

    QSettings::setPath(jsonSettingsFormat(), QSettings::UserScope, QString::fromStdString(root.string()));
    AppContainerOptions options;
    options.databasePath = root / "feltmark.db";
    options.preferences = std::make_shared<QSettingsPreferencesStore>("feltmark-bench", "prefs");
    options.preferences->setString("api_base_url", baseUrl);
    StartupMetrics metrics(options.preferences);
    options.metrics = &metrics;
    options.tokens = std::make_shared<TokenStore>("feltmark-bench");
    AppContainer app(options);
    AuthNotifier& auth = app.auth();
    waitUntil([&] { return auth.state()->status != AuthStatus::checking; }, std::chrono::seconds(30), "start");
    finish(auth.registerAccount("bench@example.com", "benchmark password"));
    if (auth.state()->status != AuthStatus::authenticated) throw std::runtime_error("registration failed");

    // The timer is left out: the runs follow one another as fast as they can.
    HandSummaryUploader uploader(auth, app.serviceConnection(), app.settings(),
                                 {.databasePath = options.databasePath, .interval = std::chrono::hours(1)});
    db::Connection queue(options.databasePath, {});
    const double seconds = bench::fastestSeconds(1, [&] {
        for (std::size_t start = 0; start < hands.size(); start += kChunk) {
            const auto end = hands.begin() + static_cast<std::ptrdiff_t>(std::min(hands.size(), start + kChunk));
            finish(uploader.enqueueHands({hands.begin() + static_cast<std::ptrdiff_t>(start), end}));
            // The run started by the queueing, then runs one after another until all is sent.
            waitUntil([&] { return !uploader.isRunning(); }, std::chrono::minutes(5), "upload run");
            for (std::int64_t left = queuedRows(queue); left > 0;) {
                finish(uploader.runOnce());
                const std::int64_t now = queuedRows(queue);
                if (now >= left) throw std::runtime_error("an upload run failed; nothing was sent");
                left = now;
            }
        }
    });

    // Every summary must have arrived, or the figure means nothing.
    const std::int64_t stored = summariesAtService(app.serviceConnection().current(), *auth.accessToken());
    if (stored != static_cast<std::int64_t>(hands.size())) {
        throw std::runtime_error("the service holds " + std::to_string(stored) + " of " +
                                 std::to_string(hands.size()) + " summaries");
    }
    bench::report("sync.summaries_per_s", static_cast<double>(hands.size()) / seconds);

    server.terminate();
    server.waitForFinished();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // No keyring: the tokens of this run stay in memory, away from the user's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/feltmark-bench-bus");
    QCoreApplication application(argc, argv);
    try {
        return run(argc > 1 ? std::stoull(argv[1]) : 20'000);
    } catch (const std::exception& error) {
        std::cerr << "summary_upload_bench: " << error.what() << '\n';
        return 1;
    }
}
