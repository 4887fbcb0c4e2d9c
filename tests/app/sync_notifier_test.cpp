/*
 * Drives a SyncNotifier through enabling, starting, progress, completion, errors and disabling,
 * and checks its published state after each step, along with how many stateChanged signals it
 * sent. A data-driven pair of slots checks the words syncErrorText gives for each kind of
 * ServiceError and for a plain exception. Each slot makes its own notifier, so no state carries
 * from one slot to another.
 */
#include "app/providers/sync_provider.h"
#include "app/services/service_error.h"
#include "app/services/sync_error_text.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace feltmark;

// This lets the QTest data columns and QFETCH hold a shared_ptr to an exception.
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

// The sync status as the run and the header change it, and the words of its errors.
class SyncNotifierTest : public QObject {
    Q_OBJECT

private slots:
    void aRunCountsAndEndsDoneOrInError() {
        SyncNotifier sync;
        QSignalSpy published(&sync, &SyncNotifier::stateChanged);
        // Loading while sync is disabled leaves the phase disabled and publishes nothing.
        sync.markLocalLoaded();
        QCOMPARE(sync.state()->phase, SyncPhase::disabled);

        sync.setEnabled(true);
        QCOMPARE(sync.state()->phase, SyncPhase::pending);
        // This error is set before the run starts, and the expected status at the start has no
        // message, so starting a run clears it.
        sync.setError("old failure");
        sync.startSync(10);
        // The status is compared as a whole: syncedFiles is 0 and there is no message.
        QCOMPARE(*sync.state(), (SyncStatus{.phase = SyncPhase::syncing, .totalFiles = 10}));
        sync.markLocalLoaded();  // a load during a run leaves it running
        sync.updateProgress(4);
        QCOMPARE(sync.state()->syncedFiles, 4);
        sync.completeSync();
        QCOMPARE(sync.state()->phase, SyncPhase::done);
        QCOMPARE(sync.state()->syncedFiles, 10);
        QVERIFY(sync.state()->lastSyncedAt.has_value());

        sync.setError("Sync partial: 2 files failed");
        QCOMPARE(sync.state()->phase, SyncPhase::error);
        QCOMPARE(sync.state()->message, std::optional<std::string>("Sync partial: 2 files failed"));
        QVERIFY(sync.state()->lastSyncedAt.has_value());
        // After an error, a load moves the phase back to pending.
        sync.markLocalLoaded();
        QCOMPARE(sync.state()->phase, SyncPhase::pending);
        // The seven published changes come from setEnabled, the first setError, startSync,
        // updateProgress, completeSync, the second setError and the last markLocalLoaded.
        QCOMPARE(published.count(), 7);  // the two ignored calls publish nothing
    }

    void localTotalsKeepTheSyncedCountWithinThem() {
        SyncNotifier sync;
        sync.setEnabled(true);
        sync.startSync(10);
        sync.updateProgress(8);
        // Lowering the total below the synced count brings the synced count down with it, from 8
        // to 5. Raising the total to 12 afterwards leaves the synced count at 5.
        sync.updateLocalTotals(5);
        QCOMPARE(sync.state()->totalFiles, 5);
        QCOMPARE(sync.state()->syncedFiles, 5);
        sync.updateLocalTotals(12);
        QCOMPARE(sync.state()->syncedFiles, 5);
    }

    void disablingResetsEverythingButEnablingKeepsTheOutcome() {
        SyncNotifier sync;
        sync.setEnabled(true);
        sync.startSync(3);
        sync.completeSync();
        // The AI note counters are kept separately from the file counts.
        sync.markAiNoteSynced();
        sync.markAiNoteSynced();
        sync.markAiNoteSyncFailed();
        QCOMPARE(sync.state()->aiNotesSynced, 2);
        QCOMPARE(sync.state()->aiNotesFailed, 1);
        // Enabling when sync is already enabled keeps the done outcome.
        sync.setEnabled(true);
        QCOMPARE(sync.state()->phase, SyncPhase::done);
        sync.setEnabled(false);
        // After disabling, the status equals a default SyncStatus, so the counters and
        // lastSyncedAt are cleared as well.
        QCOMPARE(*sync.state(), SyncStatus());
    }

    void errorsAreWordedForThePill_data() {
        QTest::addColumn<std::shared_ptr<std::exception>>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << std::shared_ptr<std::exception>(std::make_shared<ServiceError>(
                                        ServiceError::connectionFailed("Connection refused")))
                                 << "Cannot reach sync server";
        QTest::newRow("no answer") << std::shared_ptr<std::exception>(
                                          std::make_shared<ServiceError>(ServiceError::noResponse("closed")))
                                   << "Network error";
        // Only the status code appears in the words; the detail body does not.
        QTest::newRow("status") << std::shared_ptr<std::exception>(std::make_shared<ServiceError>(
                                       ServiceError::badStatus(503, {{"detail", "busy"}})))
                                << "Sync server error (503)";
        // Any exception other than ServiceError has its own message shown as is.
        QTest::newRow("other") << std::shared_ptr<std::exception>(std::make_shared<std::runtime_error>("No access token"))
                               << "No access token";
    }
    void errorsAreWordedForThePill() {
        QFETCH(std::shared_ptr<std::exception>, error);
        QFETCH(QString, text);
        // Dereferencing the pointer passes the object by reference, so syncErrorText sees its
        // actual type.
        QCOMPARE(QString::fromStdString(syncErrorText(*error)), text);
    }
};

QTEST_GUILESS_MAIN(SyncNotifierTest)
#include "sync_notifier_test.moc"
