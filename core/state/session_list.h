#pragma once

#include "core/models/hand.h"
#include "core/models/session.h"
#include "core/util/lazy.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

namespace feltmark {

class SessionList;
using SessionListPtr = std::shared_ptr<const SessionList>;
using SessionPtr = std::shared_ptr<const Session>;
using HandList = std::vector<HandPtr>;
using HandListPtr = std::shared_ptr<const HandList>;

// The loaded sessions, newest first, shared by every state value built on them. Values
// that depend only on the sessions (lookups by id, totals, hands by local day) are
// computed once per list at their first use, however many selections are made on it.
class SessionList : public std::enable_shared_from_this<SessionList> {
public:
    static SessionListPtr make(std::vector<Session> sessions);
    static const SessionListPtr& empty();

    const std::vector<Session>& items() const { return sessions_; }
    std::size_t size() const { return sessions_.size(); }
    bool isEmpty() const { return sessions_.empty(); }
    auto begin() const { return sessions_.begin(); }
    auto end() const { return sessions_.end(); }
    const Session& operator[](std::size_t index) const { return sessions_[index]; }

    // By id; a later session with the same id replaces an earlier one.
    const std::unordered_map<std::string, const Session*>& sessionsById() const;
    // Every hand, sessions in list order, hands in session order.
    const HandList& allHands() const;
    // The hand with this id, or null; of hands sharing an id the later one wins.
    HandPtr findHand(std::string_view id) const;
    // Sums of the sessions' summaries; the profit is summed in whole micro-dollars.
    double totalProfit() const;
    std::int64_t totalHands() const;

    // Builds every lookup now, so that the thread that later reads the list (the
    // interface thread) finds them ready. Call it where the list is made.
    void precompute() const;

    // The session with this id, sharing ownership with the list; null when absent.
    SessionPtr findSession(const std::string& id) const;
    // The virtual session of every hand played on one local day across all files, or null
    // when no hand was played that day. Built once per day and list.
    SessionPtr daySession(const std::string& dayId, LocalDateTime midnight) const;

private:
    explicit SessionList(std::vector<Session> sessions) : sessions_(std::move(sessions)) {}

    // Hand ids (viewing the hands' own texts) with positions in allHands, sorted by id;
    // equal ids keep list order. A sorted array costs a third of a hash map's memory on
    // millions of hands.
    using HandLookup = std::vector<std::pair<std::string_view, std::uint32_t>>;
    const HandLookup& handLookup() const;
    // Hands by local day (days since 1970-01-01 on the wall clock), each in time order.
    const std::unordered_map<std::int64_t, HandList>& handsByDay() const;

    std::vector<Session> sessions_;
    Lazy<std::unordered_map<std::string, const Session*>> sessionsById_;
    Lazy<HandList> allHands_;
    Lazy<HandLookup> handLookup_;
    Lazy<std::unordered_map<std::int64_t, HandList>> handsByDay_;
    Lazy<std::int64_t> totalProfitMicros_;
    Lazy<std::int64_t> totalHands_;

    mutable std::mutex daySessionsMutex_;
    mutable std::map<std::string, SessionPtr> daySessions_;
};

}  // namespace feltmark
