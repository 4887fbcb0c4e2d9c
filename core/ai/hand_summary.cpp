/*
 * Builds the JSON summary of one hand for the AI service, keyed by the hand id and the hash of its
 * analysis text. played_at converts the timestamp to UTC through epoch milliseconds, while
 * local_day keeps the date on the hand's own clock. has_all_in is true when any action is marked
 * all-in.
 */
#include "core/ai/hand_summary.h"

#include "core/ai/hand_analysis_utils.h"
#include "core/models/hand.h"

#include <algorithm>

namespace feltmark {

nlohmann::json buildHandSummary(const ParsedHand& hand, PokerClient client) {
    const HandMetadata& meta = hand.metadata();
    const auto& actions = hand.actions();
    return {
        {"hand_id", meta.handId},
        {"hand_hash", handHash(hand)},
        {"site", pokerClientSite(client)},
        {"played_at", isoUtc(meta.timestamp.toEpochMillis())},
        {"local_day", meta.timestamp.dayKey()},
        {"table_name", meta.tableName},
        {"big_blind", meta.bigBlind},
        {"hero_profit_usd", hand.heroProfit()},
        {"total_pot_usd", hand.result().totalPot},
        {"has_all_in", std::any_of(actions.begin(), actions.end(), [](const PokerAction& a) { return a.isAllIn; })},
    };
}

}  // namespace feltmark
