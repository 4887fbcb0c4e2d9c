/*
 * Builds, reads and rewrites the startup index, a JSON summary of sessions with overall totals and
 * one entry per local day holding hand count, profit and distinct table count.
 * buildStartupIndexPayload sums hands and profit over all sessions in integer micro-units and
 * emits days in descending key order. fromPayload and compactStartupIndexPayload read payloads
 * back through member and the lenient readers, so a missing key, a wrong type or unparsable text
 * reads as 0 or empty. isCompactStartupIndex tells callers whether a stored payload still needs
 * compactStartupIndexPayload.
 */
#include "core/services/startup_index.h"

#include "core/time/local_date_time.h"
#include "core/util/text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace feltmark {
namespace {

using Json = nlohmann::json;

// Hands back a reference to a static null value when `object` is not an object or lacks the key,
// so lookups can be chained, as in member(member(p, "totals"), "hands"), without checks; the
// reference stays valid because kMissing is static.
const Json& member(const Json& object, const char* key) {
    static const Json kMissing;
    if (!object.is_object()) return kMissing;
    const auto found = object.find(key);
    return found == object.end() ? kMissing : *found;
}

// A string gives its contents without quotes; any other value gives its JSON text, so 42 becomes
// "42" and true becomes "true", which the lenient readers then try to parse as a number.
std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Accumulates one day while the payload is built; `tables` holds distinct table names, and its
// size becomes the day's session_count.
struct DayTotals {
    std::int64_t hands = 0;
    std::int64_t pnlMicros = 0;
    std::set<std::string> tables;
};

}  // namespace

// Text counts only when from_chars consumes all of it: "17" gives 17, "17x" stops early and gives
// 0, and a value too big for int64 sets an error and gives 0; a float such as 3.9 is truncated to
// 3.
std::int64_t lenientInt(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
    if (value.is_null()) return 0;
    const std::string text(trim(textOf(value)));
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

// Same all-or-nothing rule as lenientInt: "2.5" gives 2.5, "2.5usd" gives 0, and a boolean's text
// "true" gives 0.
double lenientDouble(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_null()) return 0;
    const std::string text(trim(textOf(value)));
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

// Totals and days are read independently, so a non-array `days` still leaves the totals filled;
// non-object entries are skipped, a null day becomes "" and a numeric day becomes its JSON text.
StartupIndexSnapshot StartupIndexSnapshot::fromPayload(const Json& payload) {
    StartupIndexSnapshot snapshot;
    const Json& totals = member(payload, "totals");
    snapshot.sessions = lenientInt(member(totals, "sessions"));
    snapshot.hands = lenientInt(member(totals, "hands"));
    snapshot.pnlUsd = lenientDouble(member(totals, "pnl_usd"));
    const Json& days = member(payload, "days");
    if (!days.is_array()) return snapshot;
    for (const Json& entry : days) {
        if (!entry.is_object()) continue;
        const Json& day = member(entry, "day");
        snapshot.days.push_back(StartupIndexDay{day.is_null() ? "" : textOf(day), lenientInt(member(entry, "hands")),
                                                lenientDouble(member(entry, "pnl_usd"))});
    }
    return snapshot;
}

Json buildStartupIndexPayload(const std::vector<Session>& sessions, std::int64_t nowMillis,
                              const std::optional<std::string>& heroName) {
    std::vector<const Session*> ordered;
    for (const Session& session : sessions) ordered.push_back(&session);
    // Newest date first; the stable sort keeps sessions with equal dates in their input order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Session* a, const Session* b) { return a->date > b->date; });

    std::int64_t hands = 0;
    // Profit is summed as integer micro-units and converted back by fromMicros only when written
    // out.
    std::int64_t pnlMicros = 0;
    std::optional<std::int64_t> first, last;
    // std::greater<> orders keys descending; for YYYY-MM-DD keys string order matches date order,
    // so iteration yields the newest day first.
    std::map<std::string, DayTotals, std::greater<>> days;  // newest day first
    for (const Session* session : ordered) {
        hands += session->summary.totalHands;
        pnlMicros += toMicros(session->summary.netProfit);
        const std::int64_t at = session->date.toEpochMillis();
        // first and last track the earliest and latest session start in epoch millis; with no
        // sessions they stay empty and the payload gets null for both.
        first = first ? std::min(*first, at) : at;
        last = last ? std::max(*last, at) : at;
        for (const HandPtr& hand : session->hands) {
            // The day comes from each hand's own timestamp, not the session date, so a session
            // running past midnight adds to two days.
            DayTotals& day = days[hand->metadata().timestamp.dayKey()];
            ++day.hands;
            day.pnlMicros += toMicros(hand->heroProfit());
            // The set drops repeats, so hands at tables A, A and B on one day give session_count
            // 2.
            day.tables.insert(hand->metadata().tableName);
        }
    }
    Json dayList = Json::array();
    for (const auto& [key, totals] : days) {
        dayList.push_back({{"day", key},
                           {"hands", totals.hands},
                           {"pnl_usd", fromMicros(totals.pnlMicros)},
                           {"session_count", totals.tables.size()}});
    }
    // totals.sessions counts every input session, including sessions with no hands, while `days`
    // lists only days on which hands were played.
    Json payload = {{"version", 1},
                    {"generated_at_utc", isoUtc(nowMillis)},
                    {"totals",
                     {{"sessions", sessions.size()},
                      {"hands", hands},
                      {"pnl_usd", fromMicros(pnlMicros)},
                      {"first_session_at_utc", first ? Json(isoUtc(*first)) : Json(nullptr)},
                      {"last_session_at_utc", last ? Json(isoUtc(*last)) : Json(nullptr)}}},
                    {"days", std::move(dayList)}};
    // The key is left out entirely when no hero is given, and payloadMatchesHero treats a missing
    // name as matching any hero.
    if (heroName) payload["hero_name"] = *heroName;
    return payload;
}

bool payloadMatchesHero(const std::optional<std::string>& stored, const std::optional<std::string>& wanted) {
    // Both names present must be exactly equal, case included; a missing name on either side
    // matches anything.
    return !stored || !wanted || *stored == *wanted;
}

bool isCompactStartupIndex(const Json& payload) {
    // A non-object payload also reports true.
    return !payload.is_object() || (!payload.contains("sessions") && !payload.contains("recent_hands"));
}

// Builds a fresh object holding only the listed fields, so sessions, recent_hands,
// first_session_at_utc and last_session_at_utc are dropped; a present generated_at_utc is copied
// as it is, whatever its type.
Json compactStartupIndexPayload(const Json& payload, std::int64_t nowMillis) {
    const Json& generated = member(payload, "generated_at_utc");
    const Json& totals = member(payload, "totals");
    Json days = Json::array();
    if (const Json& list = member(payload, "days"); list.is_array()) {
        for (const Json& entry : list) {
            if (!entry.is_object()) continue;
            const Json& day = member(entry, "day");
            days.push_back({{"day", day.is_null() ? "" : textOf(day)},
                            {"hands", lenientInt(member(entry, "hands"))},
                            {"pnl_usd", lenientDouble(member(entry, "pnl_usd"))},
                            {"session_count", lenientInt(member(entry, "session_count"))}});
        }
    }
    // version is always written as 1, whatever the input carried.
    Json compact = {{"version", 1},
                    {"generated_at_utc", generated.is_null() ? Json(isoUtc(nowMillis)) : generated},
                    {"totals",
                     {{"sessions", lenientInt(member(totals, "sessions"))},
                      {"hands", lenientInt(member(totals, "hands"))},
                      {"pnl_usd", lenientDouble(member(totals, "pnl_usd"))}}},
                    {"days", std::move(days)}};
    // hero_name is copied only when it is a string; any other type is left out, which makes the
    // payload match any hero.
    if (const Json& hero = member(payload, "hero_name"); hero.is_string()) compact["hero_name"] = hero;
    return compact;
}

}  // namespace feltmark
