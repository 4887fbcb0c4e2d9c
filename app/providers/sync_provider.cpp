/*
 * Keeps the sync status as an immutable shared value. Each mutator builds the next value from the
 * current one with copyWith and publishes it, so a reader holding an older pointer keeps a
 * consistent snapshot.
 */
#include "app/providers/sync_provider.h"

#include <algorithm>

namespace feltmark {

SyncNotifier::SyncNotifier(QObject* parent) : QObject(parent), state_(std::make_shared<const SyncStatus>()) {}

void SyncNotifier::publish(SyncStatus status) {
    state_ = std::make_shared<const SyncStatus>(std::move(status));
    emit stateChanged(state_);
}

void SyncNotifier::setEnabled(bool enabled) {
    if (!enabled) {
        // Disabling publishes a default-constructed status, the same value the notifier starts
        // with, so counters and message go too.
        publish(SyncStatus());
    } else if (state_->phase == SyncPhase::disabled) {
        publish(state_->copyWith({.phase = SyncPhase::pending}));
    }
}

void SyncNotifier::markLocalLoaded() {
    // A finished local load must not pull a running sync back from syncing to pending.
    if (state_->phase == SyncPhase::disabled || state_->phase == SyncPhase::syncing) return;
    publish(state_->copyWith({.phase = SyncPhase::pending}));
}

void SyncNotifier::updateLocalTotals(int count) {
    // Synced files are clamped into 0..count, with a negative count treated as 0. For example,
    // count 5 with 8 synced gives 5, and count -1 gives 0.
    publish(state_->copyWith({.totalFiles = count, .syncedFiles = std::clamp(state_->syncedFiles, 0, std::max(count, 0))}));
}

void SyncNotifier::startSync(int total) {
    publish(state_->copyWith({.phase = SyncPhase::syncing, .totalFiles = total, .syncedFiles = 0, .clearMessage = true}));
}

void SyncNotifier::updateProgress(int synced) {
    publish(state_->copyWith({.phase = SyncPhase::syncing, .syncedFiles = synced}));
}

void SyncNotifier::completeSync() {
    // Every file counts as synced by copying totalFiles into syncedFiles.
    publish(state_->copyWith({.phase = SyncPhase::done,
                              .syncedFiles = state_->totalFiles,
                              .lastSyncedAt = LocalDateTime::now(),
                              .clearMessage = true}));
}

void SyncNotifier::setError(std::string message) {
    publish(state_->copyWith({.phase = SyncPhase::error, .message = std::move(message)}));
}

void SyncNotifier::markAiNoteSynced() { publish(state_->copyWith({.aiNotesSynced = state_->aiNotesSynced + 1})); }

void SyncNotifier::markAiNoteSyncFailed() { publish(state_->copyWith({.aiNotesFailed = state_->aiNotesFailed + 1})); }

}  // namespace feltmark
