/*
 * Reads the sync identity, taking each value from preferences first and then from the cache's
 * settings. Each store's own errors are swallowed, so one failing store falls through to the
 * other. saveSyncIdentity writes the ids to both stores.
 */
#include "core/sync/sync_identity.h"

#include "core/crypto/random.h"
#include "core/db/sqlite.h"
#include "core/services/hand_history_cache.h"
#include "core/services/preferences_store.h"

namespace feltmark {
namespace {

std::optional<std::string> readValue(PreferencesStore& preferences, HandHistoryCacheService& cache,
                                     const std::string& key) {
    try {
        // An empty string counts as absent and falls through to the cache.
        if (auto value = preferences.getString(key); value && !value->empty()) return value;
    } catch (const PreferencesError&) {
    }
    try {
        if (auto value = cache.getSetting(key); value && !value->empty()) return value;
    } catch (const db::DatabaseError&) {
    }
    return std::nullopt;
}

}  // namespace

SyncIdentity readSyncIdentity(PreferencesStore& preferences, HandHistoryCacheService& cache) {
    SyncIdentity identity;
    // A missing device id gets a fresh random UUID, which this function does not store; it lasts
    // only if saveSyncIdentity is called with it.
    identity.deviceId = readValue(preferences, cache, kSyncDeviceIdKey).value_or(randomUuid());
    identity.sourceId = readValue(preferences, cache, kSyncSourceIdKey);
    if (const auto folder = readValue(preferences, cache, kLastHandHistoryDirKey)) {
        // A relative folder is resolved against the working directory and normalised, matching how
        // sync paths are made absolute.
        identity.folder = std::filesystem::absolute(*folder).lexically_normal();
    }
    return identity;
}

void saveSyncIdentity(PreferencesStore& preferences, HandHistoryCacheService& cache, const std::string& deviceId,
                      const std::string& sourceId) {
    // Both stores are written so that either one can answer a later read.
    preferences.setString(kSyncDeviceIdKey, deviceId);
    preferences.setString(kSyncSourceIdKey, sourceId);
    cache.saveSetting(kSyncDeviceIdKey, deviceId);
    cache.saveSetting(kSyncSourceIdKey, sourceId);
}

}  // namespace feltmark
