/*
 * Maps SettingsState fields to preference keys. load starts from a default SettingsState, reads
 * each key, falls back to the field's default when a key is missing and clamps amounts and the
 * fraction. Each setter writes the store first and then returns a copy with the field changed, so
 * a write that throws yields no new state. Both range setters go through storeRange, which clamps
 * once and writes the same clamped values to the state and the store.
 */
#include "core/settings/settings_store.h"

#include "core/services/preferences_store.h"

#include <algorithm>
#include <utility>

namespace feltmark {
namespace {

namespace key {
// Stored key names; renaming one makes load miss the values already saved under the old name.
constexpr const char* pokerClient = "poker_client";
constexpr const char* heroName = "hero_name";
constexpr const char* handHistoryPath = "hand_history_path";
// Read by load only as a fallback when hand_history_path is empty; setHandHistoryPath writes both
// keys.
constexpr const char* lastHandHistoryDir = "last_hand_history_dir";
constexpr const char* groupSessionsByTable = "group_sessions_by_table";
constexpr const char* apiBaseUrl = "api_base_url";
constexpr const char* skipZeroProfitAi = "skip_zero_profit_ai";
constexpr const char* aiProfitRangeEnabled = "ai_profit_range_enabled";
constexpr const char* aiProfitRangeMinUsd = "ai_profit_range_min_usd";
constexpr const char* aiProfitRangeMaxUsd = "ai_profit_range_max_usd";
constexpr const char* aiPotRangeEnabled = "ai_pot_range_enabled";
constexpr const char* aiPotRangeMinUsd = "ai_pot_range_min_usd";
constexpr const char* aiPotRangeMaxUsd = "ai_pot_range_max_usd";
constexpr const char* reportCoverageWarnThreshold = "report_coverage_warn_threshold";
constexpr const char* appTheme = "app_theme";
}  // namespace key

// The state with one field changed.
template <typename T, typename V>
SettingsState with(const SettingsState& state, T SettingsState::*field, V value) {
    // Copies the state and moves `value` into the member named by the pointer; the setters use it
    // to change one field.
    SettingsState next = state;
    next.*field = std::move(value);
    return next;
}

// clampAmount(-5) gives 0 and clampAmount(2e6) gives 1,000,000; clampFraction(1.3) gives 1.
double clampAmount(double usd) { return std::clamp(usd, 0.0, SettingsStore::kMaxRangeUsd); }
double clampFraction(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

SettingsState SettingsStore::load() {
    SettingsState state;
    try {
        auto& p = preferences_;
        const std::string path = p.getString(key::handHistoryPath).value_or("");
        // When hand_history_path is empty or missing but last_hand_history_dir is set, the folder
        // is copied into hand_history_path so the next load finds it there directly.
        if (!path.empty()) {
            state.handHistoryPath = path;
        } else if (const std::string last = p.getString(key::lastHandHistoryDir).value_or(""); !last.empty()) {
            state.handHistoryPath = last;
            p.setString(key::handHistoryPath, last);
        }
        // An empty or missing id keeps the default pokerstars.
        if (const std::string id = p.getString(key::pokerClient).value_or(""); !id.empty()) {
            state.pokerClient = pokerClientFromId(id);
        }
        // An empty stored URL keeps kDefaultApiBaseUrl rather than an empty address.
        if (const std::string url = p.getString(key::apiBaseUrl).value_or(""); !url.empty()) state.apiBaseUrl = url;
        state.heroName = p.getString(key::heroName).value_or("");
        // Each bool and double falls back to the value the default state already holds.
        state.groupSessionsByTable = p.getBool(key::groupSessionsByTable).value_or(state.groupSessionsByTable);
        state.skipZeroProfitAi = p.getBool(key::skipZeroProfitAi).value_or(state.skipZeroProfitAi);
        state.aiProfitRangeEnabled = p.getBool(key::aiProfitRangeEnabled).value_or(state.aiProfitRangeEnabled);
        // Min and max are clamped independently, and nothing orders them, so a stored min above
        // its max is kept.
        state.aiProfitRangeMinUsd = clampAmount(p.getDouble(key::aiProfitRangeMinUsd).value_or(state.aiProfitRangeMinUsd));
        state.aiProfitRangeMaxUsd = clampAmount(p.getDouble(key::aiProfitRangeMaxUsd).value_or(state.aiProfitRangeMaxUsd));
        state.aiPotRangeEnabled = p.getBool(key::aiPotRangeEnabled).value_or(state.aiPotRangeEnabled);
        state.aiPotRangeMinUsd = clampAmount(p.getDouble(key::aiPotRangeMinUsd).value_or(state.aiPotRangeMinUsd));
        state.aiPotRangeMaxUsd = clampAmount(p.getDouble(key::aiPotRangeMaxUsd).value_or(state.aiPotRangeMaxUsd));
        state.reportCoverageWarnThreshold = clampFraction(
            p.getDouble(key::reportCoverageWarnThreshold).value_or(state.reportCoverageWarnThreshold));
        if (const std::string id = p.getString(key::appTheme).value_or(""); !id.empty()) {
            state.appTheme = appThemeFromId(id);
        }
    } catch (const PreferencesError&) {
        return SettingsState{};
    }
    return state;
}

SettingsState SettingsStore::setPokerClient(const SettingsState& state, PokerClient client) {
    // Stores the id text, not the enum number.
    preferences_.setString(key::pokerClient, std::string(pokerClientId(client)));
    return with(state, &SettingsState::pokerClient, client);
}

SettingsState SettingsStore::setHeroName(const SettingsState& state, const std::string& name) {
    preferences_.setString(key::heroName, name);
    return with(state, &SettingsState::heroName, name);
}

SettingsState SettingsStore::setHandHistoryPath(const SettingsState& state, const std::string& path) {
    preferences_.setString(key::handHistoryPath, path);
    // Both keys get the same path, so the fallback in load stays consistent with the last chosen
    // folder.
    preferences_.setString(key::lastHandHistoryDir, path);
    return with(state, &SettingsState::handHistoryPath, path);
}

SettingsState SettingsStore::setGroupSessionsByTable(const SettingsState& state, bool group) {
    preferences_.setBool(key::groupSessionsByTable, group);
    return with(state, &SettingsState::groupSessionsByTable, group);
}

SettingsState SettingsStore::setApiBaseUrl(const SettingsState& state, const std::string& url) {
    preferences_.setString(key::apiBaseUrl, url);
    return with(state, &SettingsState::apiBaseUrl, url);
}

SettingsState SettingsStore::setSkipZeroProfitAi(const SettingsState& state, bool skip) {
    preferences_.setBool(key::skipZeroProfitAi, skip);
    return with(state, &SettingsState::skipZeroProfitAi, skip);
}

SettingsState SettingsStore::setAiProfitRange(const SettingsState& state, bool enabled, double minUsd, double maxUsd) {
    SettingsState next = state;
    // The three key names and the three fields of `next` are passed together, so enabled, min and
    // max stay paired in the store and in the state.
    storeRange({key::aiProfitRangeEnabled, key::aiProfitRangeMinUsd, key::aiProfitRangeMaxUsd}, enabled, minUsd, maxUsd,
               next.aiProfitRangeEnabled, next.aiProfitRangeMinUsd, next.aiProfitRangeMaxUsd);
    return next;
}

SettingsState SettingsStore::setAiPotRange(const SettingsState& state, bool enabled, double minUsd, double maxUsd) {
    SettingsState next = state;
    storeRange({key::aiPotRangeEnabled, key::aiPotRangeMinUsd, key::aiPotRangeMaxUsd}, enabled, minUsd, maxUsd,
               next.aiPotRangeEnabled, next.aiPotRangeMinUsd, next.aiPotRangeMaxUsd);
    return next;
}

void SettingsStore::storeRange(const RangeKeys& keys, bool enabled, double minUsd, double maxUsd, bool& enabledField,
                               double& minField, double& maxField) {
    // Clamped before storing so the store and the returned state agree: minUsd -10 and maxUsd 5e6
    // become 0 and 1,000,000 in both.
    enabledField = enabled;
    minField = clampAmount(minUsd);
    maxField = clampAmount(maxUsd);
    preferences_.setBool(keys.enabled, enabled);
    preferences_.setDouble(keys.min, minField);
    preferences_.setDouble(keys.max, maxField);
}

SettingsState SettingsStore::setReportCoverageWarnThreshold(const SettingsState& state, double threshold) {
    preferences_.setDouble(key::reportCoverageWarnThreshold, clampFraction(threshold));
    // Clamped again for the state; clampFraction gives the same value as the one stored.
    return with(state, &SettingsState::reportCoverageWarnThreshold, clampFraction(threshold));
}

SettingsState SettingsStore::setAppTheme(const SettingsState& state, AppThemeType theme) {
    // Stores the id text rather than the enum number, so reordering the enum does not change what
    // load reads back.
    preferences_.setString(key::appTheme, std::string(appThemeId(theme)));
    return with(state, &SettingsState::appTheme, theme);
}

}  // namespace feltmark
