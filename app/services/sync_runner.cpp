/*
 * Drives one sync run as a chain of coroutines on the interface thread. It reads the stored
 * identity, fingerprints the session files across the worker pool, drops those the manifest
 * already matches, asks the service for a plan and records the files the service already stores.
 * The remaining files are uploaded by a fixed number of worker coroutines that share one
 * UploadRound. Commits are batched by the round's CommitBatcher, and each committed batch is
 * written to the manifest. Calls that carry a token go through withAuthRetry, and failures either
 * end the run with an error or count toward a partial-failure message.
 */
#include "app/services/sync_runner.h"

#include "app/providers/sync_provider.h"
#include "app/services/cache_database.h"
#include "app/services/run_in_pool.h"
#include "app/services/sync_error_text.h"
#include "app/services/sync_service.h"
#include "app/services/with_auth_retry.h"
#include "core/sync/sync_identity.h"
#include "core/sync/sync_plan.h"
#include "core/sync/upload_retry.h"
#include "core/util/log.h"

#include <QFile>
#include <QHostInfo>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace feltmark {

// What the uploads of one run share: the next entry to take, the counts, the files
// waiting for their commit.
struct SyncRunner::UploadRound {
    std::string deviceId;
    std::string sourceId;
    // Plan paths mapped to absolute paths on disk, filled from every local file; an upload whose
    // path is missing here fails without being read.
    std::map<std::string, std::filesystem::path> localFiles;
    std::vector<SyncPlanFile> uploads;
    // Index of the next upload to hand out; all workers share it, so each entry goes to exactly
    // one worker.
    std::size_t next = 0;
    // Starts at the unchanged files plus those already stored, so progress counts the whole run
    // and not just the uploads.
    int synced = 0;
    int failures = 0;
    // Uploaded files waiting for a commit; workers drain it batch by batch, and uploadAll commits
    // any remainder.
    CommitBatcher pending;
    // Start of the round; uploadWithRetry measures elapsed time from here before each file starts.
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
    // The first error that ends the run; no upload starts after it.
    std::exception_ptr error;
};

namespace {

std::vector<std::string> sessionFilePaths(const SessionList& sessions) {
    std::vector<std::string> paths;
    paths.reserve(sessions.size());
    for (const Session& session : sessions) paths.push_back(session.filePath);
    return paths;
}

// Fingerprints one slice on the pool; an entry is empty when fingerprintFile gives none, and the
// caller drops those entries.
QFuture<std::vector<std::optional<SyncFileFingerprint>>> fingerprintSlice(QThreadPool& pool,
                                                                          std::vector<SyncLocalFile> files) {
    return runInPool(pool, [files = std::move(files)] {
        std::vector<std::optional<SyncFileFingerprint>> prints;
        prints.reserve(files.size());
        for (const SyncLocalFile& file : files) prints.push_back(fingerprintFile(file));
        return prints;
    });
}

// Adapts the void commit to the bool result type that withAuthRetry is instantiated with in
// commitAndRecord.
QCoro::Task<bool> commitOnce(SyncService& service, std::string token, nlohmann::json body) {
    QCoro::Task<> committing = service.commit(std::move(token), std::move(body));
    co_await committing;
    co_return true;
}

QFuture<QByteArray> readFile(QThreadPool& pool, std::filesystem::path path) {
    return runInPool(pool, [path = std::move(path)] {
        QFile file(QString::fromStdString(path.string()));
        // uploadWithRetry catches std::exception around awaiting this future and counts the file
        // as failed.
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read " + path.string());
        return file.readAll();
    });
}

}  // namespace

SyncRunner::SyncRunner(SyncNotifier& status, SyncService& service, ServiceAuth& auth, CacheDatabase& cache,
                       std::shared_ptr<PreferencesStore> preferences, QThreadPool& workers, SessionsSource sessions)
    : status_(status),
      service_(service),
      auth_(auth),
      cache_(cache),
      preferences_(std::move(preferences)),
      workers_(workers),
      sessions_(std::move(sessions)) {}

QCoro::Task<> SyncRunner::startSyncIfReady() {
    // Guards against overlapping runs, a signed-out session and a disabled sync; there is no await
    // between this check and setting running_ below.
    if (running_ || !auth_.accessToken() || status_.state()->phase == SyncPhase::disabled) {
        co_return;
    }
    const SessionListPtr sessions = sessions_();
    // With no sessions there is nothing to upload, so the run completes at once without touching
    // the network.
    if (!sessions || sessions->isEmpty()) {
        status_.completeSync();
        co_return;
    }
    running_ = true;
    // A std::exception anywhere in the run is logged and shown as the sync error instead of
    // leaving this coroutine.
    try {
        QCoro::Task<> running = run(sessions);
        co_await running;
    } catch (const std::exception& error) {
        const std::string message = syncErrorText(error);
        logLine("Sync error: " + message);
        status_.setError(message);
    }
    running_ = false;
}

QCoro::Task<> SyncRunner::run(SessionListPtr sessions) {
    // Reading the identity runs on the database thread, because readSyncIdentity is given the
    // cache as well as the preferences.
    QFuture<SyncIdentity> reading = cache_.run([preferences = preferences_](HandHistoryCacheService& cache) {
        return readSyncIdentity(*preferences, cache);
    });
    const SyncIdentity identity = co_await reading;

    const std::vector<SyncLocalFile> files = syncLocalFiles(sessionFilePaths(*sessions), identity.folder);
    QCoro::Task<std::vector<SyncFileFingerprint>> hashing = fingerprint(files);
    const std::vector<SyncFileFingerprint> fingerprints = co_await hashing;
    // Files gone since the load give no fingerprint, so an empty result ends the run as complete.
    if (fingerprints.empty()) {
        status_.completeSync();
        co_return;
    }

    std::vector<std::string> paths;
    for (const SyncFileFingerprint& file : fingerprints) paths.push_back(file.path);
    QFuture<std::map<std::string, std::string>> lookingUp =
        cache_.run([paths = std::move(paths)](HandHistoryCacheService& cache) { return cache.getSyncedManifest(paths); });
    const std::map<std::string, std::string> manifest = co_await lookingUp;
    // syncCandidates compares the fingerprints with the manifest entries for those paths; only
    // what it returns goes into the plan request.
    const std::vector<SyncFileFingerprint> candidates = syncCandidates(fingerprints, manifest);
    const int total = static_cast<int>(fingerprints.size());
    // When nothing changed, progress is reported as full (for example 120 of 120) before
    // completing.
    if (candidates.empty()) {
        status_.startSync(total);
        status_.updateProgress(total);
        status_.completeSync();
        co_return;
    }

    // The folder is sent only when the identity has one; otherwise the field is left empty.
    SyncPlanRequest request{identity.deviceId, QHostInfo::localHostName().toStdString(), identity.sourceId,
                            identity.folder ? std::optional(identity.folder->string()) : std::nullopt, candidates};
    QCoro::Task<SyncPlanResponse> planning = requestPlan(syncPlanBody(request));
    const SyncPlanResponse plan = co_await planning;
    // The device and source ids from the plan are saved before any upload, so a later run reuses
    // them even if this run fails.
    QFuture<void> saving = cache_.run([preferences = preferences_, plan](HandHistoryCacheService& cache) {
        saveSyncIdentity(*preferences, cache, plan.deviceId, plan.sourceId);
    });
    co_await saving;

    // With 120 fingerprints and 20 candidates, unchanged is 100. If the plan lists 20 files of
    // which 5 are stored, the total is 120 and progress starts at 105.
    const int unchanged = total - static_cast<int>(candidates.size());
    SyncPlanSplit split = splitSyncPlan(plan.files);
    status_.startSync(unchanged + static_cast<int>(plan.files.size()));
    status_.updateProgress(unchanged + static_cast<int>(split.stored.size()));
    // Files the service already holds are written to the manifest now, with no upload or commit.
    QCoro::Task<> recording = recordSynced(split.stored);
    co_await recording;

    // The round is shared by pointer with every worker coroutine, so all of them see one cursor,
    // one set of counts and one batcher.
    auto round = std::make_shared<UploadRound>();
    round->deviceId = plan.deviceId;
    round->sourceId = plan.sourceId;
    for (const SyncLocalFile& file : files) round->localFiles.emplace(file.path, file.absolutePath);
    round->uploads = std::move(split.uploads);
    round->synced = unchanged + static_cast<int>(split.stored.size());
    QCoro::Task<> uploading = uploadAll(round);
    co_await uploading;

    // Plan entries in split.unaddressed count as failures alongside failed uploads; any failure
    // turns the outcome into a partial-sync error.
    const int failures = static_cast<int>(split.unaddressed.size()) + round->failures;
    if (failures == 0) {
        status_.completeSync();
    } else {
        status_.setError("Sync partial: " + std::to_string(failures) + " files failed");
    }
}

QCoro::Task<std::vector<SyncFileFingerprint>> SyncRunner::fingerprint(std::vector<SyncLocalFile> files) {
    // A slice per worker thread: hashing is the whole cost of a run with nothing to upload.
    const std::size_t slices = static_cast<std::size_t>(std::max(1, workers_.maxThreadCount()));
    // Ceiling division: 10 files over 4 threads gives a slice size of 3, so slices of 3, 3, 3 and
    // 1. With no files the loop below does not run.
    const std::size_t sliceSize = (files.size() + slices - 1) / slices;
    std::vector<QFuture<std::vector<std::optional<SyncFileFingerprint>>>> running;
    for (std::size_t start = 0; start < files.size(); start += sliceSize) {
        const auto end = files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), start + sliceSize));
        running.push_back(fingerprintSlice(workers_, {files.begin() + static_cast<std::ptrdiff_t>(start), end}));
    }
    std::vector<SyncFileFingerprint> fingerprints;
    // Slices are awaited in order, so the fingerprints keep the order of the files even though
    // they are hashed in parallel.
    for (QFuture<std::vector<std::optional<SyncFileFingerprint>>>& slice : running) {
        const std::vector<std::optional<SyncFileFingerprint>> prints = co_await slice;
        for (const auto& print : prints) {
            if (print) fingerprints.push_back(*print);  // a file gone since the load is skipped
        }
    }
    co_return fingerprints;
}

QCoro::Task<SyncPlanResponse> SyncRunner::requestPlan(nlohmann::json body) {
    SyncService& service = service_;
    // The body is copied into the lambda because withAuthRetry may call it twice, once for each
    // token.
    std::function<QCoro::Task<SyncPlanResponse>(std::string)> call = [&service, body](std::string token) {
        return service.plan(std::move(token), body);
    };
    QCoro::Task<SyncPlanResponse> planning = withAuthRetry<SyncPlanResponse>(auth_, std::move(call));
    co_return co_await planning;
}

QCoro::Task<> SyncRunner::uploadAll(std::shared_ptr<UploadRound> round) {
    std::vector<QCoro::Task<>> workers;
    // No more workers start than there are uploads; with no uploads none run, and only the
    // leftover commit check follows.
    const std::size_t count = std::min<std::size_t>(kMaxConcurrentUploads, round->uploads.size());
    for (std::size_t i = 0; i < count; ++i) workers.push_back(uploadWorker(round));
    // QCoro tasks start when created, so all the workers are already interleaving on this thread
    // while they are awaited one by one.
    for (QCoro::Task<>& worker : workers) co_await worker;
    // A commit error recorded by any worker ends the run here, before the remaining files are
    // committed.
    if (round->error) std::rethrow_exception(round->error);
    // Files uploaded after the last full batch are committed here.
    if (round->pending.pending() > 0) {
        QCoro::Task<> committing = commitAndRecord(round, round->pending.takeAll());
        co_await committing;
    }
}

// Takes the next entry until none is left, so that at most as many uploads run as there
// are workers, in the plan's order.
QCoro::Task<> SyncRunner::uploadWorker(std::shared_ptr<UploadRound> round) {
    // The cursor is read and advanced with no await in between, so on one thread two workers never
    // take the same entry.
    while (!round->error && round->next < round->uploads.size()) {
        const SyncPlanFile file = round->uploads[round->next++];
        QCoro::Task<bool> uploading = uploadWithRetry(round, file);
        const bool uploaded = co_await uploading;
        if (uploaded) {
            round->pending.add(file);
            ++round->synced;
        } else {
            ++round->failures;
        }
        status_.updateProgress(round->synced);
        std::vector<SyncPlanFile> batch = round->pending.takeBatchIfReady();
        // An empty batch means the batcher is not ready to commit yet.
        if (batch.empty()) continue;
        try {
            QCoro::Task<> committing = commitAndRecord(round, std::move(batch));
            co_await committing;
        } catch (...) {
            // Only the first commit error is kept; the loop condition then stops this worker and
            // every other worker before their next file.
            if (!round->error) round->error = std::current_exception();
        }
    }
}

QCoro::Task<bool> SyncRunner::uploadWithRetry(std::shared_ptr<UploadRound> round, SyncPlanFile file) {
    const auto local = round->localFiles.find(file.path);
    // A plan path with no local file fails without any attempt.
    if (local == round->localFiles.end()) co_return false;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - round->clock);
    // When UploadRetryRule no longer lets a file start at this elapsed time, the file fails
    // without being read.
    if (!UploadRetryRule::mayStart(elapsed)) co_return false;
    // The file is read once, and the same bytes are resent on every attempt.
    QByteArray bytes;
    try {
        QFuture<QByteArray> reading = readFile(workers_, local->second);
        bytes = co_await reading;
    } catch (const std::exception&) {
        co_return false;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            QCoro::Task<> uploading = service_.uploadFile(*file.uploadUrl, bytes);
            co_await uploading;
            co_return true;
        } catch (const std::exception&) {
        }
        // After each failed attempt the rule is asked for a wait; no wait means the attempts are
        // used up and the file counts as failed.
        const auto wait = UploadRetryRule::waitAfterFailure(attempt);
        if (!wait) co_return false;
        QCoro::Task<> waiting = QCoro::sleepFor(*wait);
        co_await waiting;
    }
}

QCoro::Task<> SyncRunner::commitAndRecord(std::shared_ptr<UploadRound> round, std::vector<SyncPlanFile> batch) {
    SyncService& service = service_;
    const nlohmann::json body = syncCommitBody(round->deviceId, round->sourceId, batch);
    // The body is built once and copied into the call, so a resend after renewal commits the same
    // batch.
    std::function<QCoro::Task<bool>(std::string)> call = [&service, body](std::string token) {
        return commitOnce(service, std::move(token), body);
    };
    QCoro::Task<bool> committing = withAuthRetry<bool>(auth_, std::move(call));
    co_await committing;
    // The manifest is updated only after the commit succeeds; a failed commit raises past this
    // point and leaves the batch unrecorded.
    QCoro::Task<> recording = recordSynced(std::move(batch));
    co_await recording;
}

QCoro::Task<> SyncRunner::recordSynced(std::vector<SyncPlanFile> files) {
    // An empty list skips the trip to the database thread.
    if (files.empty()) co_return;
    QFuture<void> recording = cache_.run([entries = manifestEntries(files)](HandHistoryCacheService& cache) {
        cache.markSynced(entries);
    });
    co_await recording;
}

}  // namespace feltmark
