/*
 * Stores the hand summaries a desktop sends, once per user, hand id and hash, and counts them per
 * local day over a range of dates.
 */
#include "server/storage/hand_summary_repository.h"

namespace feltmark::server {

bool HandSummaryRepository::insert(std::int64_t userId, const HandSummary& summary, std::int64_t now) {
    const SqlValue playedAt = summary.playedAt ? SqlValue(*summary.playedAt) : SqlValue(nullptr);
    // The conflict clause turns a repeated hand into no change, so execute reports 0 rows and
    // insert returns false; a new row reports 1.
    return db_.execute(
               "INSERT INTO hand_summaries (user_id, hand_id, hand_hash, site, played_at, local_day, table_name, "
               "big_blind, hero_profit_usd, total_pot_usd, has_all_in, received_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, hand_id, hand_hash) DO NOTHING",
               {userId, summary.handId, summary.handHash, summary.site, playedAt, summary.localDay, summary.tableName,
                summary.bigBlind, summary.heroProfitUsd, summary.totalPotUsd, sqlFlag(summary.hasAllIn), now}) == 1;
}

std::vector<std::pair<std::string, std::int64_t>> HandSummaryRepository::countByDay(std::int64_t userId,
                                                                                     const std::string& firstDay,
                                                                                     const std::string& lastDay) {
    // Empty bounds become dates below and above any YYYY-MM-DD day, and because such strings sort
    // like dates, the text comparison in the query gives a date range.
    const std::string from = firstDay.empty() ? std::string("0000-01-01") : firstDay;
    const std::string to = lastDay.empty() ? std::string("9999-12-31") : lastDay;
    std::vector<std::pair<std::string, std::int64_t>> days;
    // COUNT(DISTINCT hand_id) counts a hand stored under two hashes only once.
    for (const SqlRow& row :
         db_.query("SELECT local_day, COUNT(DISTINCT hand_id) FROM hand_summaries "
                   "WHERE user_id = ? AND local_day >= ? AND local_day <= ? GROUP BY local_day ORDER BY local_day",
                   {userId, from, to})) {
        days.emplace_back(row.text(0), row.integer(1));
    }
    return days;
}

}  // namespace feltmark::server
