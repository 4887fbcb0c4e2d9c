#pragma once

#include "core/models/hand.h"
#include "core/models/session.h"
#include "core/state/session_list.h"
#include "core/time/local_date_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace feltmark {

// A day id names the virtual session of all hands played on one local day across all
// files: "date-" and the date as YYYYMMDD, e.g. date-20240115.
std::string dayIdFor(LocalDateTime time);
// The day id of a startup-index day key ("2024-01-15"); nothing unless the key has
// exactly 10 characters.
std::optional<std::string> dayIdForDayKey(std::string_view dayKey);
// Midnight of the day a day id names; nothing for any other text or an impossible date.
std::optional<LocalDateTime> parseDayId(std::string_view id);
// Days since 1970-01-01 of the local day a wall-clock time falls on.
std::int64_t localDayNumber(LocalDateTime time);

// The virtual session of one day: table "All tables", stakes "Mixed", no file, dated at
// the day's midnight, with the given hands (in time order) and their summary.
Session makeDaySession(const std::string& dayId, LocalDateTime midnight, HandList hands);

// The session an id selects: the session with that id, else for a day id the virtual
// session of that day when any hand was played on it, else nothing. A hand belongs to
// the local calendar day its wall-clock time falls on, so the days around a change of
// summer time hold exactly their own hands.
SessionPtr resolveCurrentSession(const SessionListPtr& sessions, const std::optional<std::string>& id);

}  // namespace feltmark
