#pragma once

#include "core/ai/hand_summary_upload_queue.h"
#include "core/auth/auth_state.h"
#include "core/models/hand.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace feltmark {

class AuthNotifier;
class ServiceConnection;
class SettingsNotifier;

struct HandSummaryUploaderOptions {
    // The application's database file, which holds the queue's table.
    std::filesystem::path databasePath = defaultCacheDatabasePath();
    // How often the queue is looked at while the user is signed in.
    std::chrono::milliseconds interval{8'000};
};

// Tells the web service which hands exist: queues a small summary of each hand in the
// application's database and uploads the queue in batches while the user is signed in,
// every few seconds and right after new hands were queued. A batch that fails keeps its
// rows, which are offered again later and later, up to every 10 minutes. The queue's
// database work runs on a thread of its own; everything else on the interface thread.
class HandSummaryUploader : public QObject {
    Q_OBJECT

public:
    using Options = HandSummaryUploaderOptions;

    static constexpr int kMaxBatchesPerRun = 6;
    static constexpr const char* kBatchPath = "/api/ai/hand-summaries/batch";

    // The holders must outlive the uploader. Starts the timer at once when the user is
    // already signed in.
    HandSummaryUploader(AuthNotifier& auth, ServiceConnection& service, SettingsNotifier& settings,
                        Options options = Options(), QObject* parent = nullptr);
    // Finishes the queue writes already started.
    ~HandSummaryUploader() override;

    // Queues the summaries of the hands (a hand already queued keeps its place), then
    // starts an upload run without waiting for it. Completes once they are queued.
    QCoro::Task<> enqueueHands(std::vector<HandPtr> hands);
    // Uploads up to kMaxBatchesPerRun batches of due summaries with the access token of
    // the moment; does nothing while signed out or while another run is under way. A
    // failed upload marks its batch failed and ends the run; a failure of the queue
    // itself ends the run and is raised.
    QCoro::Task<> runOnce();

    bool isTimerActive() const { return timer_.isActive(); }
    bool isRunning() const { return running_; }

private:
    void followAuth(const AuthStatePtr& state);
    // A run started from the timer or after queueing, whose failure is only logged.
    QCoro::Task<> runInBackground();
    QCoro::Task<> uploadBatches(std::string accessToken);

    QFuture<void> enqueue(std::vector<HandPtr> hands);
    QFuture<std::vector<HandSummaryQueueItem>> fetchBatch();
    QFuture<void> markUploaded(std::vector<std::string> keys);
    QFuture<void> markFailed(std::vector<HandSummaryQueueItem> items, std::string error);

    AuthNotifier& auth_;
    ServiceConnection& service_;
    SettingsNotifier& settings_;
    // Shared with the work queued on the thread, which may finish after the uploader.
    std::shared_ptr<HandSummaryUploadQueue> queue_;
    QThreadPool queueThread_;
    QTimer timer_;
    bool running_ = false;
};

}  // namespace feltmark
