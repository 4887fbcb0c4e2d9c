#pragma once

#include "server/storage/sql.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace feltmark::server {

// What the desktop tells the service about one hand before anything is analysed.
struct HandSummary {
    std::string handId;
    std::string handHash;
    std::string site;
    std::optional<std::string> playedAt;
    std::string localDay;  // YYYY-MM-DD on the player's wall clock
    std::string tableName;
    double bigBlind = 0;
    double heroProfitUsd = 0;
    double totalPotUsd = 0;
    bool hasAllIn = false;
};

class HandSummaryRepository {
public:
    explicit HandSummaryRepository(SqlConnection& db) : db_(db) {}

    // False when the user already has this hand with this hash.
    bool insert(std::int64_t userId, const HandSummary& summary, std::int64_t now);

    // Distinct hands per local day within [firstDay, lastDay], days in order; an empty
    // bound leaves that side open.
    std::vector<std::pair<std::string, std::int64_t>> countByDay(std::int64_t userId, const std::string& firstDay,
                                                                 const std::string& lastDay);

private:
    SqlConnection& db_;
};

}  // namespace feltmark::server
