/*
 * Queues a short summary of each hand in the application's database and uploads the queue to the
 * web service in batches while the user is signed in. The constructor ties the timer to
 * runInBackground and follows the sign-in state, so the timer ticks only while authenticated.
 * enqueueHands builds and queues summaries on the queue's thread, then starts a run. runOnce lets
 * one run go at a time through the running_ flag, which RunMark sets and clears. It hands the
 * current token to uploadBatches, which fetches a batch, posts it, and marks its rows uploaded or
 * failed. Every queue call goes through the single-thread pool, and each task holds its own copy
 * of the queue pointer.
 */
#include "app/providers/hand_summary_uploader_provider.h"

#include "app/providers/auth_provider.h"
#include "app/providers/settings_provider.h"
#include "app/services/run_in_pool.h"
#include "app/services/service_connection.h"
#include "core/ai/hand_summary.h"
#include "core/util/log.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <optional>

namespace feltmark {
namespace {

// Clears the run mark however the run ends, unless the uploader is gone by then.
class RunMark {
public:
    // Sets the flag as it is built; runOnce checks the flag and builds the mark with no await in
    // between, so a second run started while this one is suspended sees true and returns.
    RunMark(QPointer<QObject> owner, bool& running) : owner_(std::move(owner)), running_(running) { running_ = true; }
    ~RunMark() {
        // The flag is a member of the uploader, so it is written only while the QPointer shows the
        // uploader still exists; otherwise the reference would point into a destroyed object.
        if (owner_) running_ = false;
    }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

private:
    QPointer<QObject> owner_;
    bool& running_;
};

// Builds {"items": [payload, ...]} in the batch's order; uploadBatches never calls it with an
// empty batch.
nlohmann::json batchBody(const std::vector<HandSummaryQueueItem>& items) {
    nlohmann::json summaries = nlohmann::json::array();
    for (const HandSummaryQueueItem& item : items) summaries.push_back(item.payload);
    return {{"items", std::move(summaries)}};
}

// Keeps the batch's order, so the keys name exactly the rows just sent.
std::vector<std::string> keysOf(const std::vector<HandSummaryQueueItem>& items) {
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const HandSummaryQueueItem& item : items) keys.push_back(item.key);
    return keys;
}

}  // namespace

HandSummaryUploader::HandSummaryUploader(AuthNotifier& auth, ServiceConnection& service, SettingsNotifier& settings,
                                         Options options, QObject* parent)
    : QObject(parent),
      auth_(auth),
      service_(service),
      settings_(settings),
      queue_(std::make_shared<HandSummaryUploadQueue>(
          HandSummaryUploadQueueOptions{.databasePath = std::move(options.databasePath)})) {
    // One writer at a time keeps the queue's transactions in the order they were asked for.
    queueThread_.setMaxThreadCount(1);
    timer_.setInterval(options.interval);
    // Each tick starts a new background run; a tick that comes while a run is still under way
    // returns at once through running_.
    connect(&timer_, &QTimer::timeout, this, [this] { runInBackground(); });
    connect(&auth_, &AuthNotifier::stateChanged, this, &HandSummaryUploader::followAuth);
    // Applies the sign-in state of the moment, so a user already signed in gets the timer without
    // waiting for a signal.
    followAuth(auth_.state());
}

// Blocks until the pool's queued writes have run; those tasks keep the queue alive through their
// own shared pointer.
HandSummaryUploader::~HandSummaryUploader() { queueThread_.waitForDone(); }

void HandSummaryUploader::followAuth(const AuthStatePtr& state) {
    if (state->status != AuthStatus::authenticated) {
        // Stopping the timer does not end a run that is already under way.
        timer_.stop();
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

QCoro::Task<> HandSummaryUploader::enqueueHands(std::vector<HandPtr> hands) {
    if (hands.empty()) co_return;
    // The uploader may be destroyed while the queue write is awaited, so self is checked before
    // anything touches members.
    const QPointer<HandSummaryUploader> self(this);
    QFuture<void> queued = enqueue(std::move(hands));
    co_await queued;
    if (!self) co_return;
    // Summaries queued while signed out find no token here and wait for the timer, which
    // runs from the next sign-in.
    runInBackground();
}

QCoro::Task<> HandSummaryUploader::runOnce() {
    if (running_) co_return;
    const std::optional<std::string> token = auth_.accessToken();
    // A missing or empty token returns before the mark is made, so running_ stays false.
    if (!token || token->empty()) co_return;
    const RunMark mark(this, running_);
    // The task is awaited inside this frame so the mark lives until the upload ends, including
    // when it throws.
    QCoro::Task<> uploading = uploadBatches(*token);
    co_await uploading;
}

QCoro::Task<> HandSummaryUploader::runInBackground() {
    try {
        QCoro::Task<> running = runOnce();
        co_await running;
    } catch (const std::exception& error) {
        logLine(std::string("Hand summary upload stopped: ") + error.what());
    }
}

QCoro::Task<> HandSummaryUploader::uploadBatches(std::string accessToken) {
    const QPointer<HandSummaryUploader> self(this);
    QCoro::Task<std::shared_ptr<ServiceClient>> connecting = service_.client();
    // A failure to get the client escapes from here and ends the run as a queue failure does.
    const std::shared_ptr<ServiceClient> client = co_await connecting;
    // After kMaxBatchesPerRun batches the run stops even if rows remain; they wait for the next
    // tick or the next enqueue.
    for (int batch = 0; batch < kMaxBatchesPerRun && self; ++batch) {
        QFuture<std::vector<HandSummaryQueueItem>> fetching = fetchBatch();
        std::vector<HandSummaryQueueItem> items = co_await fetching;
        // An empty batch means nothing is due, which ends the run.
        if (!self || items.empty()) co_return;

        ServiceRequest request = ServiceRequest::post(kBatchPath, batchBody(items), accessToken);
        request.longCall = true;
        std::optional<std::string> failure;
        // Only a failed send is caught here, so it marks the batch failed instead of ending the
        // run with an error.
        try {
            QCoro::Task<ServiceResponse> sending = client->send(std::move(request));
            co_await sending;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!self) co_return;
        // After a failure the run ends, so the batches still due wait for a later run.
        if (failure) {
            QFuture<void> marking = markFailed(std::move(items), *failure);
            co_await marking;
            co_return;
        }
        QFuture<void> removing = markUploaded(keysOf(items));
        co_await removing;
    }
}

QFuture<void> HandSummaryUploader::enqueue(std::vector<HandPtr> hands) {
    // The poker client setting is read on the interface thread when the hands are queued and
    // copied into the task.
    const PokerClient client = settings_.state()->pokerClient;
    // Hashing every hand's text is the costly part, so the summaries are built there too.
    return runInPool(queueThread_, [queue = queue_, hands = std::move(hands), client] {
        std::vector<nlohmann::json> summaries;
        summaries.reserve(hands.size());
        for (const HandPtr& hand : hands) summaries.push_back(buildHandSummary(*hand, client));
        queue->enqueueAll(summaries);
    });
}

QFuture<std::vector<HandSummaryQueueItem>> HandSummaryUploader::fetchBatch() {
    return runInPool(queueThread_, [queue = queue_] { return queue->fetchBatch(); });
}

QFuture<void> HandSummaryUploader::markUploaded(std::vector<std::string> keys) {
    return runInPool(queueThread_, [queue = queue_, keys = std::move(keys)] { queue->markUploaded(keys); });
}

QFuture<void> HandSummaryUploader::markFailed(std::vector<HandSummaryQueueItem> items, std::string error) {
    return runInPool(queueThread_, [queue = queue_, items = std::move(items), error = std::move(error)] {
        queue->markFailed(items, error);
    });
}

}  // namespace feltmark
