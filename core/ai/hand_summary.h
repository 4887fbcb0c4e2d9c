#pragma once

#include "core/settings/settings_state.h"

#include <nlohmann/json.hpp>

namespace feltmark {

class ParsedHand;

// The small numeric summary by which the service learns that a hand exists: hand_id,
// hand_hash, site, played_at (UTC, ISO 8601), local_day (the day on the hand's own
// clock), table_name, big_blind, hero_profit_usd, total_pot_usd and has_all_in.
nlohmann::json buildHandSummary(const ParsedHand& hand, PokerClient client);

}  // namespace feltmark
