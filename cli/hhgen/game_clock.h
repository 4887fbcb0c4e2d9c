#pragma once

#include <cstdint>
#include <string>

namespace feltmark::hhgen {

// Wall-clock seconds since 1970-01-01 00:00 in the player's time zone (Central
// European Time, with summer time). Hand headers print this time and the matching
// US Eastern time, as the PokerStars client does for a European player.
using LocalSeconds = std::int64_t;

LocalSeconds localSeconds(int year, int month, int day, int hour, int minute, int second);

// Times in the hour that does not exist when summer time starts move an hour on.
LocalSeconds skipMissingHour(LocalSeconds local);

// "2024/01/15 21:04:33 CET [2024/01/15 15:04:33 ET]"
void appendHeaderTime(std::string& out, LocalSeconds local);

// "20240115", the local day as the client writes it in file names.
void appendFileDate(std::string& out, LocalSeconds local);

}  // namespace feltmark::hhgen
