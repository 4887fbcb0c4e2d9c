/*
 * deriveSelectionAfterSessionReload tries its fallbacks in turn, using the helpers below, until
 * one yields a selection. findHandForGoTo scans every hand linearly and stops at the first id
 * suffix match.
 */
#include "core/state/session_selection.h"

#include "core/state/day_session.h"
#include "core/util/text.h"

#include <algorithm>

namespace feltmark {
namespace {

bool holdsHand(const Session& session, const std::string& handId) {
    // Linear scan over one session's hands.
    return std::any_of(session.hands.begin(), session.hands.end(),
                       [&](const HandPtr& hand) { return hand->metadata().handId == handId; });
}

SessionSelection firstHandOf(const std::string& sessionId, const Session& session) {
    // Callers make sure the session has a hand, since front() needs one.
    return {sessionId, session.hands.front()->metadata().handId};
}

// The selection when the id resolves to a session with hands.
std::optional<SessionSelection> firstHandOf(const SessionListPtr& sessions, const std::optional<std::string>& id) {
    const SessionPtr session = resolveCurrentSession(sessions, id);
    if (!session || session->hands.empty()) return std::nullopt;
    // The selection keeps the id exactly as given, so a day id stays a day id rather than becoming
    // a real session's id.
    return firstHandOf(*id, *session);
}

}  // namespace

SessionSelection deriveSelectionAfterSessionReload(const SelectionBeforeReload& before,
                                                   const SessionListPtr& sessions) {
    // A null or empty list yields a selection with neither a session nor a hand.
    if (!sessions || sessions->isEmpty()) return {};
    if (const std::optional<std::string>& handId = before.currentHandId) {
        const SessionPtr current = resolveCurrentSession(sessions, before.currentSessionId);
        if (current && holdsHand(*current, *handId)) return {before.currentSessionId, handId};
        // Otherwise the first session in list order that holds the hand takes over.
        for (const Session& session : *sessions) {
            if (holdsHand(session, *handId)) return {session.id, handId};
        }
    }
    if (auto kept = firstHandOf(sessions, before.currentSessionId)) return *kept;
    if (before.hydration && before.startupSelectedDay) {
        // This applies only on the reload that replaces the startup index; a day key that is not
        // 10 characters long gives no id, so nothing resolves.
        if (auto day = firstHandOf(sessions, dayIdForDayKey(*before.startupSelectedDay))) return *day;
    }
    const Session& first = (*sessions)[0];
    // A first session without hands is still selected, with no hand.
    if (first.hands.empty()) return {first.id, std::nullopt};
    return firstHandOf(first.id, first);
}

HandPtr findHandForGoTo(const SessionList& sessions, std::string_view text) {
    // Every id ends with empty text, so empty input would match the first hand of all.
    if (text.empty()) return nullptr;
    for (const Session& session : sessions) {
        for (const HandPtr& hand : session.hands) {
            if (endsWith(hand->metadata().handId, text)) return hand;
        }
    }
    return nullptr;
}

}  // namespace feltmark
