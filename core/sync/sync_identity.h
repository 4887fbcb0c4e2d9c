#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace feltmark {

class HandHistoryCacheService;
class PreferencesStore;

// Preferences keys (copied into the cache database's settings) of the sync.
inline constexpr const char* kSyncDeviceIdKey = "sync_device_id";
inline constexpr const char* kSyncSourceIdKey = "sync_source_id";
inline constexpr const char* kLastHandHistoryDirKey = "last_hand_history_dir";

// Who is syncing what: this installation, the hand-history source the service knows,
// and the remembered folder that names are taken relative to.
struct SyncIdentity {
    // A new random UUID until the service has confirmed one.
    std::string deviceId;
    std::optional<std::string> sourceId{};
    // Absolute.
    std::optional<std::filesystem::path> folder{};
};

// Each value from the preferences, else from the database's copy; a failing store counts
// as one without the value.
SyncIdentity readSyncIdentity(PreferencesStore& preferences, HandHistoryCacheService& cache);

// Keeps the identifiers the service gave in both stores.
void saveSyncIdentity(PreferencesStore& preferences, HandHistoryCacheService& cache, const std::string& deviceId,
                      const std::string& sourceId);

}  // namespace feltmark
