#pragma once

#include "core/state/session_list.h"
#include "core/sync/commit_batcher.h"
#include "core/sync/sync_file.h"
#include "core/sync/sync_messages.h"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace feltmark {

class CacheDatabase;
class PreferencesStore;
class ServiceAuth;
class SyncNotifier;
class SyncService;

// One upload of the hand-history files behind the loaded sessions: fingerprint them,
// skip those the manifest holds unchanged, ask the service for a plan for the rest,
// upload what it wants (at most 8 at a time, each tried up to 3 times), confirm the
// uploads in batches of 50 and record them in the manifest. Progress and outcome go to
// the sync holder; nothing is raised. Lives on the interface thread; hashing and file
// reads run on the worker pool, the database on its own thread.
class SyncRunner {
public:
    static constexpr int kMaxConcurrentUploads = 8;

    using SessionsSource = std::function<SessionListPtr()>;

    // Every reference must outlive the runner.
    SyncRunner(SyncNotifier& status, SyncService& service, ServiceAuth& auth, CacheDatabase& cache,
               std::shared_ptr<PreferencesStore> preferences, QThreadPool& workers, SessionsSource sessions);

    bool isRunning() const { return running_; }

    // Runs unless a run is under way, the session holds no access token (it holds one
    // only while signed in) or the sync is disabled. Completes when the run has ended.
    QCoro::Task<> startSyncIfReady();

private:
    struct UploadRound;

    QCoro::Task<> run(SessionListPtr sessions);
    QCoro::Task<std::vector<SyncFileFingerprint>> fingerprint(std::vector<SyncLocalFile> files);
    QCoro::Task<SyncPlanResponse> requestPlan(nlohmann::json body);
    QCoro::Task<> uploadAll(std::shared_ptr<UploadRound> round);
    QCoro::Task<> uploadWorker(std::shared_ptr<UploadRound> round);
    QCoro::Task<bool> uploadWithRetry(std::shared_ptr<UploadRound> round, SyncPlanFile file);
    QCoro::Task<> commitAndRecord(std::shared_ptr<UploadRound> round, std::vector<SyncPlanFile> batch);
    QCoro::Task<> recordSynced(std::vector<SyncPlanFile> files);

    SyncNotifier& status_;
    SyncService& service_;
    ServiceAuth& auth_;
    CacheDatabase& cache_;
    std::shared_ptr<PreferencesStore> preferences_;
    QThreadPool& workers_;
    SessionsSource sessions_;
    bool running_ = false;
};

}  // namespace feltmark
