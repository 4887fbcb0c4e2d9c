#pragma once

#include <string>
#include <string_view>

namespace feltmark {

// The looks of the app, in the order the settings screen lists them.
enum class AppThemeType { midnight, feltGold, graphite };

std::string_view appThemeId(AppThemeType theme);     // "midnight", "felt_gold", "graphite"
std::string_view appThemeLabel(AppThemeType theme);  // "Midnight", "Felt & Gold", "Graphite"
// The theme with exactly this id; any other text gives feltGold.
AppThemeType appThemeFromId(std::string_view id);

// The poker sites whose hand histories can be read; PokerStars only for now.
enum class PokerClient { pokerstars };

std::string_view pokerClientId(PokerClient client);    // what is stored: "pokerstars"
std::string_view pokerClientSite(PokerClient client);  // the site code sent to the web service
std::string_view pokerClientLabel(PokerClient client);
std::string_view pokerClientFilePattern(PokerClient client);  // "HH[date] [table] - [stakes].txt"
// pokerstars for any text.
PokerClient pokerClientFromId(std::string_view id);

// The address of the web service this build talks to unless the user sets another.
inline constexpr std::string_view kDefaultApiBaseUrl = "http://127.0.0.1:8787";

// The user's choices that survive restarts.
struct SettingsState {
    PokerClient pokerClient = PokerClient::pokerstars;
    std::string heroName;
    std::string handHistoryPath;
    bool groupSessionsByTable = false;
    std::string apiBaseUrl = std::string(kDefaultApiBaseUrl);
    bool skipZeroProfitAi = true;
    bool aiProfitRangeEnabled = false;
    double aiProfitRangeMinUsd = 0;
    double aiProfitRangeMaxUsd = 200;
    bool aiPotRangeEnabled = false;
    double aiPotRangeMinUsd = 0;
    double aiPotRangeMaxUsd = 1000;
    double reportCoverageWarnThreshold = 0.65;
    AppThemeType appTheme = AppThemeType::feltGold;

    bool operator==(const SettingsState&) const = default;
};

}  // namespace feltmark
