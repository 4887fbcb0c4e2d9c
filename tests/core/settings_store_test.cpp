/*
 * Checks SettingsStore over a file-backed preferences store: what it loads by default, how it
 * clamps stored values, how it migrates an old key, and what it writes back. Each test gets a
 * fresh temporary folder. load() builds a SettingsState, and every setter writes its keys and
 * returns the updated state, which a reopened store must read back as equal.
 */
#include "core/services/preferences_store.h"
#include "core/settings/settings_store.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

// The members are built in the order they are declared, so the temp folder exists before the
// preferences file is opened and the store wraps them.
class SettingsTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    FilePreferencesStore preferences{dir / "prefs.json"};
    SettingsStore settings{preferences};
};

TEST_F(SettingsTest, defaultsWhenNothingIsStored) {
    const SettingsState state = settings.load();
    EXPECT_EQ(state, SettingsState{});
    EXPECT_EQ(state.apiBaseUrl, kDefaultApiBaseUrl);
    EXPECT_TRUE(state.skipZeroProfitAi);
    EXPECT_EQ(state.appTheme, AppThemeType::feltGold);
    EXPECT_EQ(state.aiPotRangeMaxUsd, 1000);
    // Loading only reads: it creates no preferences file.
    EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json"));  // loading wrote nothing
}

// Each stored value is out of range or unknown. The threshold 1.4 is clamped to 1.0, -5 rises to
// 0, and 2,000,000 is capped at 1,000,000. The string "12" under a numeric key gives the default.
// Unknown theme and client ids fall back, an empty URL gives the default, and the hero name is
// kept exactly as stored.
TEST_F(SettingsTest, storedValuesAreClampedAndUnknownIdsFallBack) {
    preferences.setString("app_theme", "sepia");
    preferences.setString("api_base_url", "");
    preferences.setDouble("report_coverage_warn_threshold", 1.4);
    preferences.setDouble("ai_pot_range_max_usd", -5);
    preferences.setDouble("ai_profit_range_max_usd", 2'000'000);
    preferences.setString("ai_profit_range_min_usd", "12");  // mistyped: the default
    preferences.setString("poker_client", "partypoker");
    preferences.setString("hero_name", "01 Gullwhist");
    const SettingsState state = settings.load();
    EXPECT_EQ(state.appTheme, AppThemeType::feltGold);
    EXPECT_EQ(state.apiBaseUrl, kDefaultApiBaseUrl);
    EXPECT_EQ(state.reportCoverageWarnThreshold, 1.0);
    EXPECT_EQ(state.aiPotRangeMaxUsd, 0);
    EXPECT_EQ(state.aiProfitRangeMaxUsd, 1'000'000);
    EXPECT_EQ(state.aiProfitRangeMinUsd, 0);
    EXPECT_EQ(state.pokerClient, PokerClient::pokerstars);
    EXPECT_EQ(state.heroName, "01 Gullwhist");
}

// The older key last_hand_history_dir is used as the path and is also copied into
// hand_history_path in the store.
TEST_F(SettingsTest, theLastFolderBecomesTheHandHistoryPathOnce) {
    preferences.setString("last_hand_history_dir", "/home/me/hh");
    EXPECT_EQ(settings.load().handHistoryPath, "/home/me/hh");
    EXPECT_EQ(preferences.getString("hand_history_path"), "/home/me/hh");
}

TEST_F(SettingsTest, settersWriteTheirKeysAndReturnTheNewState) {
    SettingsState state = settings.load();
    state = settings.setHandHistoryPath(state, "/hh");
    // The minimum stays 500 and the maximum -3 is clamped to 0; the two ends are not swapped.
    state = settings.setAiPotRange(state, true, 500, -3);  // ends kept in the order given
    state = settings.setReportCoverageWarnThreshold(state, -0.2);
    state = settings.setAppTheme(state, AppThemeType::graphite);
    state = settings.setHeroName(state, "Hero");
    EXPECT_EQ(preferences.getString("last_hand_history_dir"), "/hh");
    EXPECT_EQ(preferences.getDouble("ai_pot_range_min_usd"), 500);
    EXPECT_EQ(preferences.getDouble("ai_pot_range_max_usd"), 0);
    EXPECT_EQ(preferences.getString("app_theme"), "graphite");
    EXPECT_EQ(state.reportCoverageWarnThreshold, 0);

    // A second store over the same file must load a state equal to the one the setters returned,
    // so each setter saved what it changed.
    FilePreferencesStore reopened(dir / "prefs.json");
    EXPECT_EQ(SettingsStore(reopened).load(), state);
}

// A file cut off partway through cannot be parsed. Loading it gives the defaults, writing to it
// throws PreferencesError, and the file keeps its damaged bytes.
TEST_F(SettingsTest, anUnreadableStoreLeavesTheDefaultsAndIsNotOverwritten) {
    testing::writeFile(dir / "broken.json", "{\"hero_name\": ");
    FilePreferencesStore broken(dir / "broken.json");
    EXPECT_EQ(SettingsStore(broken).load(), SettingsState{});
    EXPECT_THROW(broken.setString("hero_name", "x"), PreferencesError);
    EXPECT_EQ(testing::readFile(dir / "broken.json"), "{\"hero_name\": ");
}

TEST(ThemeAndClient, idsAndLabels) {
    for (const AppThemeType theme : {AppThemeType::midnight, AppThemeType::feltGold, AppThemeType::graphite}) {
        EXPECT_EQ(appThemeFromId(appThemeId(theme)), theme);
    }
    EXPECT_EQ(appThemeId(AppThemeType::feltGold), "felt_gold");
    EXPECT_EQ(appThemeLabel(AppThemeType::feltGold), "Felt & Gold");
    // Ids are case-sensitive, so "Midnight" is not a known id and falls back to feltGold.
    EXPECT_EQ(appThemeFromId("Midnight"), AppThemeType::feltGold);
    EXPECT_EQ(pokerClientSite(PokerClient::pokerstars), "pokerstars");
    EXPECT_EQ(pokerClientLabel(PokerClient::pokerstars), "PokerStars");
}

}  // namespace
}  // namespace feltmark
