/*
 * Runs the hand summary uploader against a test service. Hands are queued in the local database
 * and sent in batches to the batch endpoint, and they are held back while the user is signed out.
 * Each test gets a fresh ServiceFixture from init, registers an account directly at the server and
 * starts the app signed out. It then drives sign-in, sign-out, server stops and address changes.
 * Progress is read straight from the queue table in SQLite and from the server's request log and
 * statistics, so the assertions do not rest on what the uploader reports about itself.
 */
#include "app/providers/auth_provider.h"
#include "app/providers/hand_summary_uploader_provider.h"
#include "app/providers/settings_provider.h"
#include "app/services/service_connection.h"
#include "core/db/sqlite.h"
#include "core/services/file_service.h"
#include "tests/app/support/service_fixture.h"
#include "tests/app/support/service_test_main.h"

#include <QTest>

#include <map>

using namespace feltmark;
using namespace feltmark::testing;

namespace {

// The same credentials register the account at the server and sign the app in.
const std::string kEmail = "player@example.com";
const std::string kPassword = "correct horse battery";
// The number of server requests to this path is the number of batches sent.
constexpr const char* kBatchPath = "/api/ai/hand-summaries/batch";

// The hands of a generated folder, in file order.
std::vector<HandPtr> generatedHands(const TempDir& dir, std::uint64_t count) {
    const std::filesystem::path folder = writeCorpusFolder(dir.path() / "hands", count, 8, 6);
    std::vector<HandPtr> hands;
    for (const Session& session : FileService(kCorpusHero).loadHandHistoryDirectory(folder).get()) {
        hands.insert(hands.end(), session.hands.begin(), session.hands.end());
    }
    return hands;
}

// Hands per local day, as the service counts its summaries.
std::map<std::string, std::int64_t> handsPerDay(const std::vector<HandPtr>& hands) {
    std::map<std::string, std::int64_t> days;
    // The keys must match the day field of the server's statistics items for the per-day
    // comparison in the first test to hold.
    for (const HandPtr& hand : hands) ++days[hand->metadata().timestamp.dayKey()];
    return days;
}

// One queue row. attempts counts the tries so far, and nextAttemptAt minus updatedAt is the
// back-off wait: 5'000 after the first failure and 10'000 after the second.
struct QueueRow {
    std::int64_t attempts = 0;
    std::int64_t nextAttemptAt = 0;
    std::int64_t updatedAt = 0;
    std::string lastError;
};

// The queue's rows as the database holds them.
std::vector<QueueRow> queueRows(const std::filesystem::path& database) {
    // Opens its own connection to the file the uploader writes, so it sees what the uploader has
    // committed, apart from the uploader's connection.
    db::Connection db(database, {});
    db::Statement query = db.prepare(
        "SELECT attempts, next_attempt_at, updated_at, last_error FROM ai_hand_summary_queue ORDER BY rowid");
    std::vector<QueueRow> rows;
    while (query.step()) {
        rows.push_back({query.integer(0), query.integer(1), query.integer(2), std::string(query.text(3))});
    }
    return rows;
}

std::size_t rowsWithAttempts(const std::vector<QueueRow>& rows, std::int64_t attempts) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const QueueRow& row) { return row.attempts == attempts; }));
}

}  // namespace

class HandSummaryUploaderTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so every test starts with its own server and
    // workspace.
    std::unique_ptr<ServiceFixture> fixture_;
    // The token from registering directly at the server, used only for the statistics queries and
    // separate from the app's own session.
    std::string accessToken_;

    std::filesystem::path database() const { return fixture_->workspace.databasePath(); }

    // A started app, signed out, whose account exists at the server.
    std::unique_ptr<AppContainer> startSignedOut() {
        // Registering through the fixture rather than the app leaves the app with no session, so
        // it must come up unauthenticated.
        accessToken_ = fixture_->send(ServiceRequest::post("/api/auth/register",
                                                           {{"email", kEmail}, {"password", kPassword}}))
                           .data.at("access_token");
        auto app = fixture_->startApp();
        AuthNotifier& auth = app->auth();
        // QTRY_COMPARE returns from the enclosing function on failure, which a function returning
        // a pointer cannot do; the void lambda gives it a function it can return from.
        [&] { QTRY_COMPARE(auth.state()->status, AuthStatus::unauthenticated); }();
        return app;
    }

    void signIn(AppContainer& app) {
        finish(app.auth().login(kEmail, kPassword));
        QCOMPARE(app.auth().state()->status, AuthStatus::authenticated);
    }

    // An uploader of the app's holders that looks at the queue every `interval`.
    std::unique_ptr<HandSummaryUploader> quickUploader(AppContainer& app, std::chrono::milliseconds interval) {
        // Built beside the app's own uploader on the same auth, connection and settings, so it
        // follows the same sign-in state but ticks at the given interval.
        return std::make_unique<HandSummaryUploader>(
            app.auth(), app.serviceConnection(), app.settings(),
            HandSummaryUploaderOptions{.databasePath = database(), .interval = interval});
    }

    nlohmann::json serverStats() {
        return fixture_->send(ServiceRequest::get("/api/ai/hand-summaries/stats", accessToken_)).data;
    }
    std::int64_t summariesAtServer() { return serverStats().at("total"); }
    int batchRequests() const { return fixture_->server.count("POST", kBatchPath); }

private slots:
    void init() { fixture_ = std::make_unique<ServiceFixture>(); }
    void cleanup() { fixture_.reset(); }

    void summariesQueuedWhileSignedOutReachTheServiceInBatchesOnceSignedIn() {
        TempDir dir;
        const std::vector<HandPtr> hands = generatedHands(dir, 1000);
        QCOMPARE(hands.size(), std::size_t{1000});
        auto app = startSignedOut();
        HandSummaryUploader& uploader = app->handSummaryUploader();

        finish(uploader.enqueueHands(hands));
        // Enqueueing while signed out must not start the timer.
        QVERIFY(!uploader.isTimerActive());
        // Long enough for a tick to show up as a request, had one started.
        QTest::qWait(300);
        QCOMPARE(batchRequests(), 0);
        const std::vector<QueueRow> queued = queueRows(database());
        QCOMPARE(queued.size(), std::size_t{1000});
        QCOMPARE(rowsWithAttempts(queued, 0), std::size_t{1000});

        // The first tick after signing in sends six batches of 120; the rest waits for
        // the next one, eight seconds on.
        signIn(*app);
        QVERIFY(uploader.isTimerActive());
        // The first tick takes 720 of the 1000 rows, six batches of 120, and leaves 280.
        QTRY_VERIFY_WITH_TIMEOUT(queueRows(database()).size() <= 280, 15'000);
        QTest::qWait(1'000);  // the run would go on now if it were not over
        QCOMPARE(queueRows(database()).size(), std::size_t{280});
        QCOMPARE(batchRequests(), 6);
        QCOMPARE(summariesAtServer(), 720);

        // The next tick sends the remaining 280 in three more batches, nine in all.
        QTRY_COMPARE_WITH_TIMEOUT(queueRows(database()).size(), std::size_t{0}, 15'000);
        QCOMPARE(batchRequests(), 9);
        // Every batch must have succeeded, because a failure that was later retried would also
        // leave the queue empty.
        for (const TestServiceServer::Request& request : fixture_->server.requests()) {
            if (request.path == kBatchPath) QCOMPARE(request.status, 200);
        }
        const nlohmann::json stats = serverStats();
        QCOMPARE(stats.at("total").get<std::int64_t>(), 1000);
        std::map<std::string, std::int64_t> perDay;
        for (const nlohmann::json& day : stats.at("items")) perDay[day.at("day")] = day.at("count");
        QCOMPARE(perDay, handsPerDay(hands));

        // Queueing the same hands again sends each once more at most; the service keeps one.
        finish(uploader.enqueueHands({hands.begin(), hands.begin() + 10}));
        QTRY_COMPARE(queueRows(database()).size(), std::size_t{0});
        QCOMPARE(summariesAtServer(), 1000);
    }

    void signingOutStopsTheUploadsAndSigningInResumesThem() {
        TempDir dir;
        const std::vector<HandPtr> hands = generatedHands(dir, 40);
        auto app = startSignedOut();
        signIn(*app);
        auto uploader = quickUploader(*app, std::chrono::milliseconds(100));
        // The timer runs from construction because the app is already signed in.
        QVERIFY(uploader->isTimerActive());

        finish(app->auth().logout());
        // Signing out stops the timer at once.
        QVERIFY(!uploader->isTimerActive());
        finish(uploader->enqueueHands(hands));
        // A run started by hand while signed out sends nothing and leaves every row at zero
        // attempts.
        finish(uploader->runOnce());
        QTest::qWait(500);
        QCOMPARE(batchRequests(), 0);
        QCOMPARE(rowsWithAttempts(queueRows(database()), 0), hands.size());

        signIn(*app);
        QTRY_COMPARE(queueRows(database()).size(), std::size_t{0});
        QCOMPARE(summariesAtServer(), static_cast<std::int64_t>(hands.size()));
        // Forty hands fit in a single batch.
        QCOMPARE(batchRequests(), 1);
    }

    void failedUploadsBackOffAndAreSentOnceTheServiceAnswers() {
        TempDir dir;
        const std::vector<HandPtr> hands = generatedHands(dir, 210);
        const std::vector<HandPtr> first(hands.begin(), hands.begin() + 200);
        const std::vector<HandPtr> later(hands.begin() + 200, hands.end());
        auto app = startSignedOut();
        signIn(*app);
        // With a 100 ms interval, the one-second wait below spans about ten ticks, and each of
        // them must respect the back-off.
        auto uploader = quickUploader(*app, std::chrono::milliseconds(100));

        // Unreachable: each batch is tried once, then waits five seconds.
        fixture_->server.stop();
        finish(uploader->enqueueHands(first));
        QTRY_COMPARE(rowsWithAttempts(queueRows(database()), 1), first.size());
        for (const QueueRow& row : queueRows(database())) {
            // 5'000 is the first back-off, measured from the row's update to its next allowed
            // attempt.
            QCOMPARE(row.nextAttemptAt - row.updatedAt, std::int64_t{5'000});
            QVERIFY(!row.lastError.empty());
        }
        QTest::qWait(1'000);
        // Ticks during the wait must not retry before nextAttemptAt.
        QCOMPARE(rowsWithAttempts(queueRows(database()), 1), first.size());

        fixture_->server.start();
        // The first back-off ends within five seconds, so ten seconds are enough to send
        // everything.
        QTRY_COMPARE_WITH_TIMEOUT(queueRows(database()).size(), std::size_t{0}, 10'000);
        QCOMPARE(summariesAtServer(), static_cast<std::int64_t>(first.size()));

        // Answering with errors: the second failure waits ten seconds.
        finish(app->settings().setApiBaseUrl(fixture_->server.baseUrl() + "/missing"));
        finish(uploader->enqueueHands(later));
        QTRY_COMPARE(rowsWithAttempts(queueRows(database()), 1), later.size());
        // The status reaches last_error as text; if it is absent, the message is printed.
        QVERIFY2(queueRows(database()).front().lastError.find("404") != std::string::npos,
                 queueRows(database()).front().lastError.c_str());
        // The retry after the five-second wait fails again, and the wait doubles.
        QTRY_COMPARE_WITH_TIMEOUT(rowsWithAttempts(queueRows(database()), 2), later.size(), 10'000);
        for (const QueueRow& row : queueRows(database())) {
            QCOMPARE(row.nextAttemptAt - row.updatedAt, std::int64_t{10'000});
        }
        // None of the later hands reached the server.
        QCOMPARE(summariesAtServer(), static_cast<std::int64_t>(first.size()));
    }

    void aQueueThatCannotBeReadFailsEachRunAndBlocksNoLaterOne() {
        auto app = startSignedOut();
        signIn(*app);
        // A folder where the database file should be: SQLite cannot open it.
        TempDir dir;
        // A one-hour interval keeps the timer out of the test, so only the explicit runs touch the
        // queue.
        const HandSummaryUploaderOptions options{.databasePath = dir.path(), .interval = std::chrono::hours(1)};
        HandSummaryUploader uploader(app->auth(), app->serviceConnection(), app->settings(), options);
        // The second run shows that the first, though it threw, did not stay marked as running and
        // so block later runs.
        for (int run = 0; run < 2; ++run) {
            QVERIFY_THROWS_EXCEPTION(db::DatabaseError, finish(uploader.runOnce()));
            QVERIFY(!uploader.isRunning());
        }
        QCOMPARE(batchRequests(), 0);
    }
};

FELTMARK_SERVICE_TEST_MAIN(HandSummaryUploaderTest, TestSessionBus::Keyring::gnomeKeyring)

#include "hand_summary_uploader_test.moc"
