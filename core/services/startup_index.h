#pragma once

#include "core/models/session.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include <cstdint>
#include <string>
#include <vector>

namespace feltmark {

// One local calendar day of the startup index.
struct StartupIndexDay {
    std::string day;  // YYYY-MM-DD
    std::int64_t hands = 0;
    double pnlUsd = 0;
};

// The totals and days a screen can show before any hand is decoded.
struct StartupIndexSnapshot {
    std::int64_t sessions = 0;
    std::int64_t hands = 0;
    double pnlUsd = 0;
    std::vector<StartupIndexDay> days;  // in payload order, newest first

    // Reads every number leniently; a missing or malformed part reads as empty.
    static StartupIndexSnapshot fromPayload(const nlohmann::json& payload);
};

// The index payload of a folder's sessions: totals and one entry per local day on which
// hands were played, newest day first. `nowMillis` becomes generated_at_utc.
// `heroName` names the hero the sessions were parsed for; it is stored so that a load for
// another hero does not show these profits.
nlohmann::json buildStartupIndexPayload(const std::vector<Session>& sessions, std::int64_t nowMillis,
                                        const std::optional<std::string>& heroName = std::nullopt);
// Whether a stored payload (startup index or sessions) was made for the hero: always when
// either side names none.
bool payloadMatchesHero(const std::optional<std::string>& stored, const std::optional<std::string>& wanted);

// True when the payload carries neither `sessions` nor `recent_hands` (older versions
// stored whole sessions or recent hands in the index).
bool isCompactStartupIndex(const nlohmann::json& payload);

// The compact form of an older payload: version, generated_at_utc (now when missing),
// totals reduced to sessions, hands, pnl_usd, and each day to day, hands, pnl_usd,
// session_count, all read leniently.
nlohmann::json compactStartupIndexPayload(const nlohmann::json& payload, std::int64_t nowMillis);

// Lenient number reading: integers as they are, other numbers truncated or widened,
// anything else parsed from its text, 0 when that fails or the value is missing.
std::int64_t lenientInt(const nlohmann::json& value);
double lenientDouble(const nlohmann::json& value);

}  // namespace feltmark
