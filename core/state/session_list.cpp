/*
 * Holds the loaded sessions and builds each derived lookup at its first get through a Lazy field.
 * allHands flattens the sessions. handLookup indexes that flat list by hand id, and handsByDay
 * groups it by local day. daySession builds day sessions from that grouping and caches them by id
 * under a mutex. findSession and daySession hand out pointers that keep the whole list alive.
 */
#include "core/state/session_list.h"

#include "core/state/day_session.h"
#include "core/util/text.h"

#include <algorithm>
#include <iterator>

namespace feltmark {

SessionListPtr SessionList::make(std::vector<Session> sessions) {
    // make_shared cannot reach the private constructor, so the list is allocated with new; shared
    // ownership is what later lets shared_from_this work.
    return SessionListPtr(new SessionList(std::move(sessions)));
}

const SessionListPtr& SessionList::empty() {
    // A single empty list is built on first use and returned by reference on every call after
    // that.
    static const SessionListPtr none = make({});
    return none;
}

const std::unordered_map<std::string, const Session*>& SessionList::sessionsById() const {
    return sessionsById_.get([&] {
        std::unordered_map<std::string, const Session*> byId;
        byId.reserve(sessions_.size());
        // Assigning through operator[] means a later duplicate id overwrites the earlier pointer;
        // sessions_ is only read after construction, so the pointers keep pointing at live
        // elements.
        for (const Session& session : sessions_) byId[session.id] = &session;
        return byId;
    });
}

const HandList& SessionList::allHands() const {
    return allHands_.get([&] {
        // Hands are counted first so the flat list is allocated once.
        std::size_t count = 0;
        for (const Session& session : sessions_) count += session.hands.size();
        HandList hands;
        hands.reserve(count);
        for (const Session& session : sessions_) hands.insert(hands.end(), session.hands.begin(), session.hands.end());
        return hands;
    });
}

const SessionList::HandLookup& SessionList::handLookup() const {
    return handLookup_.get([&] {
        const HandList& hands = allHands();
        HandLookup lookup;
        lookup.reserve(hands.size());
        for (std::size_t i = 0; i < hands.size(); ++i) {
            // Each entry stores the hand's position in allHands, not the hand, so findHand maps
            // back through that list; the cast limits positions to 32 bits.
            lookup.emplace_back(hands[i]->metadata().handId, static_cast<std::uint32_t>(i));
        }
        // Stable sorting leaves equal ids in list order, which findHand relies on to return the
        // later one.
        std::stable_sort(lookup.begin(), lookup.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return lookup;
    });
}

HandPtr SessionList::findHand(std::string_view id) const {
    const HandLookup& lookup = handLookup();
    // upper_bound finds the first entry with a greater id, so the entry just before it is the last
    // one with this id. For ids a, b, b, c and a search for b, later points at c and its
    // predecessor is the second b.
    const auto later = std::upper_bound(lookup.begin(), lookup.end(), id,
                                        [](std::string_view key, const auto& entry) { return key < entry.first; });
    // At begin, every id is greater than the one sought; otherwise a differing predecessor means
    // the id is absent.
    if (later == lookup.begin() || std::prev(later)->first != id) return nullptr;
    return allHands()[std::prev(later)->second];
}

// handLookup and handsByDay both build allHands on the way.
void SessionList::precompute() const {
    sessionsById();
    handLookup();
    handsByDay();
    totalProfit();
    totalHands();
}

double SessionList::totalProfit() const {
    return fromMicros(totalProfitMicros_.get([&] {
        std::int64_t micros = 0;
        // Summing integers makes the total independent of session order; it is converted back to
        // dollars only once.
        for (const Session& session : sessions_) micros += toMicros(session.summary.netProfit);
        return micros;
    }));
}

std::int64_t SessionList::totalHands() const {
    return totalHands_.get([&] {
        std::int64_t hands = 0;
        for (const Session& session : sessions_) hands += session.summary.totalHands;
        return hands;
    });
}

SessionPtr SessionList::findSession(const std::string& id) const {
    const auto& byId = sessionsById();
    const auto found = byId.find(id);
    if (found == byId.end()) return nullptr;
    // The aliasing constructor shares ownership of the list while pointing at one of its sessions,
    // so the session outlives any release of the list elsewhere.
    return SessionPtr(shared_from_this(), found->second);
}

const std::unordered_map<std::int64_t, HandList>& SessionList::handsByDay() const {
    return handsByDay_.get([&] {
        std::unordered_map<std::int64_t, HandList> byDay;
        for (const HandPtr& hand : allHands()) byDay[localDayNumber(hand->metadata().timestamp)].push_back(hand);
        for (auto& [day, hands] : byDay) {
            // Each day is put in ascending time order; hands with equal timestamps keep their list
            // order.
            std::stable_sort(hands.begin(), hands.end(), [](const HandPtr& a, const HandPtr& b) {
                return a->metadata().timestamp < b->metadata().timestamp;
            });
        }
        return byDay;
    });
}

SessionPtr SessionList::daySession(const std::string& dayId, LocalDateTime midnight) const {
    // A const method fills the mutable cache, so the lock keeps concurrent callers from building
    // or inserting the same day twice.
    std::lock_guard lock(daySessionsMutex_);
    // A cached null also returns here, so a day with no hands is searched only once.
    if (const auto built = daySessions_.find(dayId); built != daySessions_.end()) return built->second;
    const auto& byDay = handsByDay();
    // The day is found by the day number of the midnight, not by the id text.
    const auto hands = byDay.find(localDayNumber(midnight));
    SessionPtr session;
    if (hands != byDay.end()) session = std::make_shared<const Session>(makeDaySession(dayId, midnight, hands->second));
    // Null is stored as well as a built session.
    daySessions_.emplace(dayId, session);
    return session;
}

}  // namespace feltmark
