/*
 * Builds a changed copy of a status and leaves the original untouched.
 */
#include "core/sync/sync_status.h"

namespace feltmark {

SyncStatus SyncStatus::copyWith(const SyncStatusChanges& changes) const {
    SyncStatus next = *this;
    if (changes.phase) next.phase = *changes.phase;
    if (changes.totalFiles) next.totalFiles = *changes.totalFiles;
    if (changes.syncedFiles) next.syncedFiles = *changes.syncedFiles;
    // Clearing runs before the message is set, so a change with both clearMessage and a message
    // ends with the new message; lastSyncedAt can only be replaced, never cleared.
    if (changes.clearMessage) next.message.reset();
    if (changes.message) next.message = changes.message;
    if (changes.aiNotesSynced) next.aiNotesSynced = *changes.aiNotesSynced;
    if (changes.aiNotesFailed) next.aiNotesFailed = *changes.aiNotesFailed;
    if (changes.lastSyncedAt) next.lastSyncedAt = changes.lastSyncedAt;
    return next;
}

}  // namespace feltmark
