/*
 * Converts between local days and "date-YYYYMMDD" ids, and builds sessions that gather every hand
 * of one day under such an id. resolveCurrentSession first looks for a real session with the id
 * and only then treats it as a day id.
 */
#include "core/state/day_session.h"

#include <cstdio>

namespace feltmark {
namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;
constexpr std::string_view kDayIdPrefix = "date-";

bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int digitsValue(std::string_view text) {
    int value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

std::string dayIdFor(LocalDateTime time) {
    const LocalDateTime::Parts parts = time.parts();
    char text[24];
    // Gives "date-YYYYMMDD" with the month and day zero-padded to two digits.
    std::snprintf(text, sizeof text, "date-%04d%02d%02d", parts.year, parts.month, parts.day);
    return text;
}

std::optional<std::string> dayIdForDayKey(std::string_view dayKey) {
    // Only the length is checked; dashes are dropped and all other characters kept, so
    // "YYYY-MM-DD" becomes "date-YYYYMMDD".
    if (dayKey.size() != 10) return std::nullopt;
    std::string id(kDayIdPrefix);
    for (const char c : dayKey) {
        if (c != '-') id += c;
    }
    return id;
}

std::optional<LocalDateTime> parseDayId(std::string_view id) {
    // Must be exactly the prefix plus 8 characters, 13 in all, all of them digits after the
    // prefix.
    if (id.size() != kDayIdPrefix.size() + 8 || id.substr(0, kDayIdPrefix.size()) != kDayIdPrefix) return std::nullopt;
    const std::string_view digits = id.substr(kDayIdPrefix.size());
    if (!allDigits(digits)) return std::nullopt;
    const int year = digitsValue(digits.substr(0, 4));
    const int month = digitsValue(digits.substr(4, 2));
    const int day = digitsValue(digits.substr(6, 2));
    const LocalDateTime midnight = LocalDateTime::fromParts(year, month, day);
    const LocalDateTime::Parts back = midnight.parts();
    // Rejects any id whose year, month or day does not come back unchanged from LocalDateTime.
    if (back.year != year || back.month != month || back.day != day) return std::nullopt;
    return midnight;
}

std::int64_t localDayNumber(LocalDateTime time) {
    const std::int64_t millis = time.millis();
    // Floor division, so negative millis go to the preceding day: -1 ms gives day -1, not 0.
    return millis / kMillisPerDay - (millis % kMillisPerDay < 0 ? 1 : 0);
}

Session makeDaySession(const std::string& dayId, LocalDateTime midnight, HandList hands) {
    Session session;
    session.id = dayId;
    session.filename = "All tables";
    session.tableName = "All tables";
    session.stakes = "Mixed";
    session.date = midnight;
    // The summary is computed before `hands` is moved into the session, since a moved-from list
    // cannot be relied on.
    session.summary = SessionSummary::fromHands(hands);
    session.hands = std::move(hands);
    return session;
}

SessionPtr resolveCurrentSession(const SessionListPtr& sessions, const std::optional<std::string>& id) {
    if (!id || !sessions) return nullptr;
    // A real session with this id takes precedence over a day session.
    if (SessionPtr session = sessions->findSession(*id)) return session;
    const std::optional<LocalDateTime> midnight = parseDayId(*id);
    if (!midnight) return nullptr;
    return sessions->daySession(*id, *midnight);
}

}  // namespace feltmark
