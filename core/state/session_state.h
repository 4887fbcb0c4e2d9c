#pragma once

#include "core/models/ai_overlay.h"
#include "core/services/startup_index.h"
#include "core/state/hand_filters.h"
#include "core/state/session_list.h"
#include "core/util/lazy.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace feltmark {

struct SessionStateChanges;

// Orders and groupings of the hand browser; the sort code relies on these orders.
enum class DaySort : std::uint8_t { dateDesc, profitDescending, profitAscending };
enum class PeriodView : std::uint8_t { daily, weekly, monthly, yearly };
// Whether only the startup index is shown or the sessions themselves.
enum class SessionDataMode : std::uint8_t { full, startupIndex };

// The loaded sessions, the selection, the hand list's filters and sorts, the loading
// flags and the AI overlays of the selected session. Immutable once shared; every change
// builds a new value with copyWith. Derived values are computed at their first use, once
// per value (those of the sessions alone once per session list).
class SessionState {
public:
    SessionListPtr sessions = SessionList::empty();
    // A real session id or a day id.
    std::optional<std::string> currentSessionId;
    std::optional<std::string> currentHandId;
    HandFilters filters;
    HandSort handSort = HandSort::chronological;
    DaySort daySort = DaySort::dateDesc;
    PeriodView periodView = PeriodView::daily;
    // A load runs and nothing new is shown yet.
    bool isLoading = false;
    // The startup index is shown while the sessions load in the background.
    bool isHydratingFullData = false;
    SessionDataMode dataMode = SessionDataMode::full;
    std::optional<StartupIndexSnapshot> startupIndex;
    // YYYY-MM-DD, chosen while only the startup index is shown.
    std::optional<std::string> startupSelectedDay;
    std::optional<std::string> error;
    AiGradeMap aiGrades;
    AiPredictionMap aiPredictions;
    AILeakPatternSummary aiLeakPatterns;

    SessionState copyWith(const SessionStateChanges& changes) const;

    const std::unordered_map<std::string, const Session*>& sessionsById() const { return sessions->sessionsById(); }
    const HandList& allHands() const { return sessions->allHands(); }
    HandPtr findHand(std::string_view handId) const { return sessions->findHand(handId); }
    // The session currentSessionId resolves to (day ids included), or null.
    const SessionPtr& currentSession() const;
    // The current session's hands that the filters keep, in the hand sort's order;
    // empty without a current session.
    const HandListPtr& filteredHands() const;
    // The hand with currentHandId among all hands (findHand), or null.
    const HandPtr& currentHand() const;
    // Where the current hand stands in filteredHands, or -1.
    int currentHandIndex() const;
    double totalProfit() const { return sessions->totalProfit(); }
    std::int64_t totalHands() const { return sessions->totalHands(); }

private:
    Lazy<SessionPtr> currentSession_;
    Lazy<HandListPtr> filteredHands_;
    Lazy<HandPtr> currentHand_;
    Lazy<int> currentHandIndex_;
};

using SessionStatePtr = std::shared_ptr<const SessionState>;

// What copyWith changes: an absent field keeps its value; each clear flag empties its
// field whatever else is given.
struct SessionStateChanges {
    std::optional<SessionListPtr> sessions{};
    std::optional<std::string> currentSessionId{};
    std::optional<std::string> currentHandId{};
    std::optional<HandFilters> filters{};
    std::optional<HandSort> handSort{};
    std::optional<DaySort> daySort{};
    std::optional<PeriodView> periodView{};
    std::optional<bool> isLoading{};
    std::optional<bool> isHydratingFullData{};
    std::optional<SessionDataMode> dataMode{};
    std::optional<StartupIndexSnapshot> startupIndex{};
    std::optional<std::string> startupSelectedDay{};
    std::optional<std::string> error{};
    std::optional<AiGradeMap> aiGrades{};
    std::optional<AiPredictionMap> aiPredictions{};
    std::optional<AILeakPatternSummary> aiLeakPatterns{};
    bool clearCurrentSession = false;
    bool clearCurrentHand = false;
    bool clearStartupIndex = false;
    bool clearStartupSelectedDay = false;
    bool clearError = false;
};

}  // namespace feltmark
