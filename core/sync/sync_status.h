#pragma once

#include "core/time/local_date_time.h"

#include <memory>
#include <optional>
#include <string>

namespace feltmark {

struct SyncStatusChanges;

// Where the upload of the hand-history files stands, in this order.
enum class SyncPhase { disabled, pending, syncing, done, error };

// Progress and outcome of the hand-history upload, as the header pill and the details
// dialog show them.
struct SyncStatus {
    SyncPhase phase = SyncPhase::disabled;
    // Files taken into account by the running or last run, and of those the files known
    // to be on the service.
    int totalFiles = 0;
    int syncedFiles = 0;
    // Error text of the last run.
    std::optional<std::string> message{};
    // AI notes saved to the service since start, and those that failed to save.
    int aiNotesSynced = 0;
    int aiNotesFailed = 0;
    // End of the last successful run.
    std::optional<LocalDateTime> lastSyncedAt{};

    SyncStatus copyWith(const SyncStatusChanges& changes) const;

    bool operator==(const SyncStatus&) const = default;
};

// The fields copyWith changes: an absent field keeps the old value; clearMessage empties
// the message unless one is given.
struct SyncStatusChanges {
    std::optional<SyncPhase> phase{};
    std::optional<int> totalFiles{};
    std::optional<int> syncedFiles{};
    std::optional<std::string> message{};
    std::optional<int> aiNotesSynced{};
    std::optional<int> aiNotesFailed{};
    std::optional<LocalDateTime> lastSyncedAt{};
    bool clearMessage = false;
};

using SyncStatusPtr = std::shared_ptr<const SyncStatus>;

}  // namespace feltmark
