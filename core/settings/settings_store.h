#pragma once

#include "core/settings/settings_state.h"

#include <string>

namespace feltmark {

class PreferencesStore;

// Reads and writes the settings in the preferences store. Every setter writes its keys
// first and then returns the changed state, which the caller publishes.
class SettingsStore {
public:
    static constexpr double kMaxRangeUsd = 1'000'000;

    explicit SettingsStore(PreferencesStore& preferences) : preferences_(preferences) {}

    // The stored settings with defaults for what is missing and amounts clamped. An empty
    // hand-history path is taken from last_hand_history_dir, which is then also stored as
    // the path. When the store cannot be read the defaults are returned and nothing is
    // written.
    SettingsState load();

    SettingsState setPokerClient(const SettingsState& state, PokerClient client);
    SettingsState setHeroName(const SettingsState& state, const std::string& name);
    // Also remembers the folder under last_hand_history_dir.
    SettingsState setHandHistoryPath(const SettingsState& state, const std::string& path);
    SettingsState setGroupSessionsByTable(const SettingsState& state, bool group);
    SettingsState setApiBaseUrl(const SettingsState& state, const std::string& url);
    SettingsState setSkipZeroProfitAi(const SettingsState& state, bool skip);
    // The ends are clamped to 0 … 1,000,000 each and kept in the order given.
    SettingsState setAiProfitRange(const SettingsState& state, bool enabled, double minUsd, double maxUsd);
    SettingsState setAiPotRange(const SettingsState& state, bool enabled, double minUsd, double maxUsd);
    // Clamped to 0 … 1.
    SettingsState setReportCoverageWarnThreshold(const SettingsState& state, double threshold);
    SettingsState setAppTheme(const SettingsState& state, AppThemeType theme);

private:
    struct RangeKeys {
        const char* enabled;
        const char* min;
        const char* max;
    };
    void storeRange(const RangeKeys& keys, bool enabled, double minUsd, double maxUsd, bool& enabledField,
                    double& minField, double& maxField);

    PreferencesStore& preferences_;
};

}  // namespace feltmark
