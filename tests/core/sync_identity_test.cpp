/*
 * Checks how readSyncIdentity builds a device id, a source id and a hand-history folder from two
 * stores: a preferences file and the settings table of a database cache. It also checks that
 * saveSyncIdentity writes both ids to each store. Every test gets its own temporary folder that
 * holds both stores.
 */
#include "core/sync/sync_identity.h"

#include "core/services/hand_history_cache.h"
#include "core/services/preferences_store.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

#include <regex>

using namespace feltmark;
using feltmark::testing::TempDir;

namespace {

class SyncIdentityTest : public ::testing::Test {
protected:
    TempDir dir;
    FilePreferencesStore preferences{dir / "preferences.json"};
    // Members are built in the order they are declared, so dir exists before either store opens a
    // file inside it. optionsIn is static because it runs during member initialisation, before the
    // object is complete.
    HandHistoryCacheService cache{optionsIn(dir)};

    static HandHistoryCacheOptions optionsIn(const TempDir& folder) {
        HandHistoryCacheOptions options;
        options.databasePath = folder / "feltmark.db";
        return options;
    }
};

TEST_F(SyncIdentityTest, WithNothingStoredTheDeviceIsANewRandomUuid) {
    const SyncIdentity first = readSyncIdentity(preferences, cache);
    const SyncIdentity second = readSyncIdentity(preferences, cache);
    // This is the lowercase version-4 UUID form: the third group starts with 4 and the fourth
    // starts with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(first.deviceId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // Two reads with nothing stored give different ids, so reading does not store the id it
    // generates.
    EXPECT_NE(first.deviceId, second.deviceId);
    EXPECT_FALSE(first.sourceId);
    EXPECT_FALSE(first.folder);
}

// Each field is looked up on its own. A preference wins where one is set, and the database value
// is used only for fields the preferences lack, here the source id.
TEST_F(SyncIdentityTest, ThePreferencesComeFirstAndTheDatabaseFillsTheirGaps) {
    cache.saveSetting(kSyncDeviceIdKey, "db-device");
    cache.saveSetting(kSyncSourceIdKey, "db-source");
    cache.saveSetting(kLastHandHistoryDirKey, "/db/hh");
    preferences.setString(kSyncDeviceIdKey, "pref-device");
    preferences.setString(kLastHandHistoryDirKey, "/pref/hh/");
    const SyncIdentity identity = readSyncIdentity(preferences, cache);
    EXPECT_EQ(identity.deviceId, "pref-device");
    EXPECT_EQ(identity.sourceId, "db-source");
    // The folder keeps its trailing slash exactly as it was stored.
    EXPECT_EQ(identity.folder->string(), "/pref/hh/");
}

TEST_F(SyncIdentityTest, SavedIdentifiersReachBothStores) {
    saveSyncIdentity(preferences, cache, "device", "source");
    EXPECT_EQ(preferences.getString(kSyncDeviceIdKey), "device");
    EXPECT_EQ(preferences.getString(kSyncSourceIdKey), "source");
    EXPECT_EQ(cache.getSetting(kSyncDeviceIdKey), "device");
    EXPECT_EQ(cache.getSetting(kSyncSourceIdKey), "source");
}

}  // namespace
