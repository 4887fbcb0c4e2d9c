#pragma once

// Qt first: moc cannot read <compare> before the library's configuration header.
#include <QObject>

#include "core/sync/sync_status.h"

namespace feltmark {

// The progress and outcome of the hand-history upload as one published value. The sync
// run and the AI notes feed it; the header pill and the details dialog read it.
class SyncNotifier : public QObject {
    Q_OBJECT

public:
    explicit SyncNotifier(QObject* parent = nullptr);

    const SyncStatusPtr& state() const { return state_; }

    // True leaves the disabled phase for pending; false resets everything.
    void setEnabled(bool enabled);
    // The sessions are loaded, so a run may come: pending, unless disabled or syncing.
    void markLocalLoaded();
    void updateLocalTotals(int count);
    void startSync(int total);
    void updateProgress(int synced);
    void completeSync();
    void setError(std::string message);
    void markAiNoteSynced();
    void markAiNoteSyncFailed();

signals:
    void stateChanged(const feltmark::SyncStatusPtr& state);

private:
    void publish(SyncStatus status);

    SyncStatusPtr state_;
};

}  // namespace feltmark
