/*
 * Maps the theme and poker-client enums to stored ids and labels and back; text that matches no
 * theme gives feltGold, and any text gives pokerstars.
 */
#include "core/settings/settings_state.h"

namespace feltmark {

std::string_view appThemeId(AppThemeType theme) {
    switch (theme) {
        case AppThemeType::midnight: return "midnight";
        case AppThemeType::graphite: return "graphite";
        // feltGold breaks out of the switch, so the shared return after it also covers any value
        // outside the enumerators.
        case AppThemeType::feltGold: break;
    }
    return "felt_gold";
}

std::string_view appThemeLabel(AppThemeType theme) {
    switch (theme) {
        case AppThemeType::midnight: return "Midnight";
        case AppThemeType::graphite: return "Graphite";
        case AppThemeType::feltGold: break;
    }
    return "Felt & Gold";
}

AppThemeType appThemeFromId(std::string_view id) {
    for (const AppThemeType theme : {AppThemeType::midnight, AppThemeType::feltGold, AppThemeType::graphite}) {
        // The comparison is exact and case-sensitive, so "Midnight" falls through to feltGold.
        if (appThemeId(theme) == id) return theme;
    }
    return AppThemeType::feltGold;
}

// Each function returns the same text for any argument.
std::string_view pokerClientId(PokerClient) { return "pokerstars"; }
std::string_view pokerClientSite(PokerClient) { return "pokerstars"; }
std::string_view pokerClientLabel(PokerClient) { return "PokerStars"; }
std::string_view pokerClientFilePattern(PokerClient) { return "HH[date] [table] - [stakes].txt"; }
PokerClient pokerClientFromId(std::string_view) { return PokerClient::pokerstars; }

}  // namespace feltmark
