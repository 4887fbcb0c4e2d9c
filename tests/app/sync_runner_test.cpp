/*
 * Each slot gets a new ServiceFixture from init. startApp then registers an account, writes a
 * generated folder of hand histories and loads it. runSync waits for one startSyncIfReady and
 * returns the notifier's state. Tests check the requests the server answered through its access
 * log, and the cache's synced manifest through the QFuture that run returns. Several tests restart
 * the fixture's server with other options before startApp, to bring about token expiry, a size
 * limit or upload addresses that fail. main runs all slots on a private session bus with
 * gnome-keyring.
 */
#include "app/providers/auth_provider.h"
#include "app/providers/session_provider.h"
#include "app/providers/sync_provider.h"
#include "app/services/cache_database.h"
#include "app/services/sync_runner.h"
#include "core/sync/sync_identity.h"
#include "tests/app/support/service_fixture.h"
#include "tests/app/support/service_test_main.h"

#include <QTest>

#include <fstream>
#include <map>

using namespace feltmark;
using namespace feltmark::testing;

namespace {

const std::string kUploadPath = "/api/sync/upload";

// The bare file name is the manifest key when the remembered folder is the loaded folder itself.
std::string fileName(const std::filesystem::path& path) { return path.filename().string(); }

}  // namespace

// Uploads of generated folders to a real server: what is sent, what is recorded, and how
// failures end a run.
class SyncRunnerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> fixture_;
    std::unique_ptr<AppContainer> app_;
    std::filesystem::path folder_;

    // A signed-in app with the generated folder loaded and remembered as `remembered`.
    void startApp(std::uint64_t files, const std::filesystem::path& remembered) {
        app_ = fixture_->startApp();
        AuthNotifier& auth = app_->auth();
        // This waits until the startup check of the stored sign-in is over before registering.
        QTRY_VERIFY(auth.state()->status != AuthStatus::checking);
        finish(auth.registerAccount("player@example.com", "correct horse battery"));
        QCOMPARE(auth.state()->status, AuthStatus::authenticated);
        // The load below must yield exactly `files` sessions, which the next check confirms.
        writeCorpusFolder(folder_, files * 3, files, 7);
        // The remembered folder decides which name each file is recorded under in the manifest.
        fixture_->workspace.preferences->setString(kLastHandHistoryDirKey, remembered.string());
        finish(app_->sessions().loadFromDirectory(folder_.string()));
        QCOMPARE(app_->sessions().state()->sessions->size(), files);
        app_->sync().setEnabled(true);
    }

    const SyncStatus& runSync() {
        finish(app_->syncRunner().startSyncIfReady());
        return *app_->sync().state();
    }

    std::map<std::string, std::string> manifest(const std::vector<std::string>& paths) {
        QFuture<std::map<std::string, std::string>> reading =
            app_->handHistoryCache().run([paths](HandHistoryCacheService& cache) { return cache.getSyncedManifest(paths); });
        reading.waitForFinished();
        return reading.result();
    }

    std::vector<std::string> fileNames() {
        std::vector<std::string> names;
        for (const auto& path : handHistoryFiles(folder_)) names.push_back(fileName(path));
        return names;
    }

    // These counts come from the server's access log, which keeps growing across restarts, so they
    // add up over the whole test.
    int uploads() const { return fixture_->server.count("PUT", kUploadPath); }
    int plans() const { return fixture_->server.count("POST", "/api/sync/plan"); }
    int commits() const { return fixture_->server.count("POST", "/api/sync/commit"); }

private slots:
    void init() {
        fixture_ = std::make_unique<ServiceFixture>();
        folder_ = fixture_->workspace.path("hh");
    }
    void cleanup() {
        // The app goes before the fixture it was made from.
        app_.reset();
        fixture_.reset();
    }

    void aFolderSyncsEveryFileOnceAndKeepsTheIdentifiers() {
        startApp(60, folder_);
        const SyncStatus& first = runSync();
        QCOMPARE(first.phase, SyncPhase::done);
        QCOMPARE(first.totalFiles, 60);
        QCOMPARE(first.syncedFiles, 60);
        QVERIFY(first.lastSyncedAt.has_value());
        QCOMPARE(uploads(), 60);
        // One batch once 50 were uploaded, the rest at the end.
        QCOMPARE(commits(), 2);
        const auto recorded = manifest(fileNames());
        QCOMPARE(recorded.size(), std::size_t(60));

        PreferencesStore& preferences = *fixture_->workspace.preferences;
        // The first run leaves a device and source identifier in the preferences, and the cache
        // settings must hold the same values.
        const auto deviceId = preferences.getString(kSyncDeviceIdKey);
        const auto sourceId = preferences.getString(kSyncSourceIdKey);
        QVERIFY(deviceId && sourceId);
        QFuture<std::pair<std::optional<std::string>, std::optional<std::string>>> copies =
            app_->handHistoryCache().run([](HandHistoryCacheService& cache) {
                return std::pair(cache.getSetting(kSyncDeviceIdKey), cache.getSetting(kSyncSourceIdKey));
            });
        copies.waitForFinished();
        QCOMPARE(copies.result().first, deviceId);
        QCOMPARE(copies.result().second, sourceId);

        // Nothing changed: no request at all, and every file shows as synced.
        const SyncStatus& second = runSync();
        QCOMPARE(second.phase, SyncPhase::done);
        QCOMPARE(second.syncedFiles, 60);
        // The second run made no new plan request, and the upload count is still 60.
        QCOMPARE(plans(), 1);
        QCOMPARE(uploads(), 60);

        // A new start of the app keeps the service's device and source.
        app_.reset();
        app_ = fixture_->startApp();
        // The app is signed in again without registering, from the stored sign-in.
        QTRY_VERIFY(app_->auth().state()->status == AuthStatus::authenticated);
        finish(app_->sessions().loadFromDirectory(folder_.string()));
        app_->sync().setEnabled(true);
        const auto edited = handHistoryFiles(folder_).front();
        // Appending blank lines changes the file's contents, so this run has something to upload
        // and must reuse the stored identifiers.
        std::ofstream(edited, std::ios::app) << "\n\n";
        QCOMPARE(runSync().phase, SyncPhase::done);
        QCOMPARE(preferences.getString(kSyncDeviceIdKey), deviceId);
        QCOMPARE(preferences.getString(kSyncSourceIdKey), sourceId);
    }

    void editingOneFileUploadsOnlyThatFile() {
        startApp(12, folder_);
        QCOMPARE(runSync().phase, SyncPhase::done);
        const auto edited = handHistoryFiles(folder_)[4];
        const std::string before = manifest({fileName(edited)}).at(fileName(edited));
        std::ofstream(edited, std::ios::app) << "\n\n";

        const SyncStatus& status = runSync();
        QCOMPARE(status.phase, SyncPhase::done);
        QCOMPARE(status.syncedFiles, 12);
        // 12 uploads from the first run plus 1 for the edited file.
        QCOMPARE(uploads(), 13);
        QVERIFY(manifest({fileName(edited)}).at(fileName(edited)) != before);
    }

    void filesAreNamedBelowTheRememberedFolderOrByTheirBareName_data() {
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside the folder") << true;
        QTest::newRow("outside the folder") << false;
    }
    void filesAreNamedBelowTheRememberedFolderOrByTheirBareName() {
        QFETCH(bool, inside);
        const std::filesystem::path remembered =
            inside ? folder_.parent_path() : fixture_->workspace.path("elsewhere");
        startApp(3, remembered);
        QCOMPARE(runSync().phase, SyncPhase::done);
        std::vector<std::string> expected;
        for (const std::string& name : fileNames()) expected.push_back(inside ? "hh/" + name : name);
        QCOMPARE(manifest(expected).size(), std::size_t(3));
    }

    void filesTheServerHoldsAlreadyAreRecordedWithoutUploads() {
        startApp(4, folder_);
        QCOMPARE(runSync().phase, SyncPhase::done);
        // The same contents under other names, as after moving the histories elsewhere.
        const std::filesystem::path moved = fixture_->workspace.path("moved");
        std::filesystem::create_directories(moved);
        for (const auto& file : handHistoryFiles(folder_)) std::filesystem::copy_file(file, moved / ("m-" + fileName(file)));
        fixture_->workspace.preferences->setString(kLastHandHistoryDirKey, moved.string());
        finish(app_->sessions().loadFromDirectory(moved.string()));

        const SyncStatus& status = runSync();
        QCOMPARE(status.phase, SyncPhase::done);
        QCOMPARE(status.syncedFiles, 4);
        // The second run made a plan request, but the upload count stays at 4, so the moved copies
        // needed no upload.
        QCOMPARE(plans(), 2);
        QCOMPARE(uploads(), 4);
        std::vector<std::string> names;
        for (const std::string& name : fileNames()) names.push_back("m-" + name);
        QCOMPARE(manifest(names).size(), std::size_t(4));
    }

    void aFileGoneSinceTheLoadIsSkipped() {
        startApp(4, folder_);
        // The file is removed after the load, so the run counts 3 files, not 4.
        std::filesystem::remove(handHistoryFiles(folder_).front());
        const SyncStatus& status = runSync();
        QCOMPARE(status.phase, SyncPhase::done);
        QCOMPARE(status.totalFiles, 3);
        QCOMPARE(uploads(), 3);
    }

    void aRunStartsOnlyWhenEnabledSignedInAndNoOtherRunIsUnderWay() {
        startApp(3, folder_);
        app_->sync().setEnabled(false);
        // With sync disabled, no run happens and the phase stays disabled.
        QCOMPARE(runSync().phase, SyncPhase::disabled);

        app_->sync().setEnabled(true);
        // The first run is started but not yet awaited, so the second call finds a run under way
        // and starts none; only one plan request is made.
        QCoro::Task<> first = app_->syncRunner().startSyncIfReady();
        QVERIFY(app_->syncRunner().isRunning());
        finish(app_->syncRunner().startSyncIfReady());
        finish(std::move(first));
        QCOMPARE(app_->sync().state()->phase, SyncPhase::done);
        QCOMPARE(plans(), 1);

        finish(app_->auth().logout());
        // After logout, a changed file still leads to no plan request.
        std::ofstream(handHistoryFiles(folder_).front(), std::ios::app) << "\n\n";
        runSync();
        QCOMPARE(plans(), 1);
    }

    void anExpiredAccessTokenIsRenewedAndTheRunGoesOn() {
        fixture_->server.stop();
        // Expiry is counted in whole seconds: a token of 2 s lives at least one.
        fixture_->server.setExtraArgs({"--access-token-ttl", "2s"});
        fixture_->server.start();
        startApp(3, folder_);
        // 2.1 s is longer than the 2 s lifetime, so the token has expired before the run.
        QTest::qWait(2100);
        QCOMPARE(runSync().phase, SyncPhase::done);
        // A slow run may need another renewal.
        QVERIFY(fixture_->server.count("POST", "/api/auth/refresh") >= 1);
        QCOMPARE(uploads(), 3);
    }

    void aFileTooLargeForTheServerFailsAndTheOthersSync() {
        fixture_->server.stop();
        fixture_->server.setExtraArgs({"--max-upload-size", "64KiB"});
        fixture_->server.start();
        startApp(4, folder_);
        const auto large = handHistoryFiles(folder_)[1];
        // 70 KiB of extra newlines put this file over the 64 KiB limit, so only it fails.
        std::ofstream(large, std::ios::app) << std::string(70 * 1024, '\n');

        const SyncStatus& status = runSync();
        QCOMPARE(status.phase, SyncPhase::error);
        QCOMPARE(status.message, std::optional<std::string>("Sync partial: 1 files failed"));
        QCOMPARE(status.syncedFiles, 3);
        QCOMPARE(uploads(), 3);
        QCOMPARE(manifest(fileNames()).size(), std::size_t(3));
    }

    void theServerStoppedMidRunCannotBeReached() {
        startApp(40, folder_);
        // Stopped once a few uploads went through: they cannot be confirmed any more.
        connect(&app_->sync(), &SyncNotifier::stateChanged, this, [this](const SyncStatusPtr& status) {
            if (status->phase == SyncPhase::syncing && status->syncedFiles >= 3 && fixture_->server.running()) {
                fixture_->server.stop();
            }
        });
        const SyncStatus& status = runSync();
        QCOMPARE(status.phase, SyncPhase::error);
        QCOMPARE(status.message, std::optional<std::string>("Cannot reach sync server"));
        QVERIFY(manifest(fileNames()).empty());
    }

    void uploadsThatKeepFailingAreOfferedAgainNextRun() {
        // Upload addresses that lead nowhere on the server: every put is refused.
        fixture_->server.stop();
        // Uploads now go to /elsewhere/api/sync/upload, which the server does not serve.
        fixture_->server.setExtraArgs({"--public-url", fixture_->server.baseUrl() + "/elsewhere"});
        fixture_->server.start();
        startApp(5, folder_);
        const SyncStatus& failed = runSync();
        QCOMPARE(failed.phase, SyncPhase::error);
        QCOMPARE(failed.message, std::optional<std::string>("Sync partial: 5 files failed"));
        // Each file was tried three times, and nothing was confirmed.
        QCOMPARE(fixture_->server.count("PUT", "/elsewhere" + kUploadPath), 15);
        QCOMPARE(commits(), 0);
        QVERIFY(manifest(fileNames()).empty());

        fixture_->server.stop();
        // With no extra options, the normal upload address is back. The 15 earlier puts were under
        // /elsewhere, so uploads() counts only this run's 5.
        fixture_->server.setExtraArgs({});
        fixture_->server.start();
        const SyncStatus& retried = runSync();
        QCOMPARE(retried.phase, SyncPhase::done);
        QCOMPARE(uploads(), 5);
        QCOMPARE(manifest(fileNames()).size(), std::size_t(5));
    }
};

// The tests run on their own session bus with gnome-keyring as the system keyring.
FELTMARK_SERVICE_TEST_MAIN(SyncRunnerTest, TestSessionBus::Keyring::gnomeKeyring)
#include "sync_runner_test.moc"
