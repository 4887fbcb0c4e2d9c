/*
 * copyWith builds the next state from a copy and a change set. The derived getters compute from
 * the fields through their Lazy slots. filteredHands depends on currentSession, and
 * currentHandIndex depends on filteredHands in turn. currentHand searches the whole list instead.
 */
#include "core/state/session_state.h"

#include "core/state/day_session.h"

#include <algorithm>

namespace feltmark {
namespace {

template <typename T>
void take(T& field, std::optional<T> change) {
    // An absent change leaves the field as it was.
    if (change) field = std::move(*change);
}

template <typename T>
void takeOptional(std::optional<T>& field, std::optional<T> change, bool clear) {
    // Clear is checked first, so a clear flag beats a value given in the same change set.
    if (clear) {
        field.reset();
    } else if (change) {
        field = std::move(change);
    }
}

}  // namespace

SessionState SessionState::copyWith(const SessionStateChanges& changes) const {
    SessionState next = *this;
    take(next.sessions, changes.sessions);
    takeOptional(next.currentSessionId, changes.currentSessionId, changes.clearCurrentSession);
    takeOptional(next.currentHandId, changes.currentHandId, changes.clearCurrentHand);
    take(next.filters, changes.filters);
    take(next.handSort, changes.handSort);
    take(next.daySort, changes.daySort);
    take(next.periodView, changes.periodView);
    take(next.isLoading, changes.isLoading);
    take(next.isHydratingFullData, changes.isHydratingFullData);
    take(next.dataMode, changes.dataMode);
    takeOptional(next.startupIndex, changes.startupIndex, changes.clearStartupIndex);
    takeOptional(next.startupSelectedDay, changes.startupSelectedDay, changes.clearStartupSelectedDay);
    takeOptional(next.error, changes.error, changes.clearError);
    take(next.aiGrades, changes.aiGrades);
    take(next.aiPredictions, changes.aiPredictions);
    take(next.aiLeakPatterns, changes.aiLeakPatterns);
    // A change may carry a null list; swapping in the shared empty one lets every getter
    // dereference sessions without a check.
    if (!next.sessions) next.sessions = SessionList::empty();
    return next;
}

const SessionPtr& SessionState::currentSession() const {
    return currentSession_.get([&] { return resolveCurrentSession(sessions, currentSessionId); });
}

const HandListPtr& SessionState::filteredHands() const {
    return filteredHands_.get([&] {
        const SessionPtr& session = currentSession();
        // An empty list rather than null, so callers can always dereference the result.
        if (!session) return std::make_shared<const HandList>();
        // Filtering copies the pointers and sorting reorders only that copy.
        HandList hands = applyHandFilters(session->hands, filters);
        applyHandSort(hands, handSort);
        return std::make_shared<const HandList>(std::move(hands));
    });
}

const HandPtr& SessionState::currentHand() const {
    // Searches all hands, so the current hand is still found when the filters hide it or it lies
    // in another session.
    return currentHand_.get([&]() -> HandPtr { return currentHandId ? findHand(*currentHandId) : nullptr; });
}

int SessionState::currentHandIndex() const {
    return currentHandIndex_.get([&] {
        // Both a missing id and a hand the filters dropped give -1; for example, a zero-profit
        // hand while hideZeroProfit is on.
        if (!currentHandId) return -1;
        const HandList& hands = *filteredHands();
        const auto found = std::find_if(hands.begin(), hands.end(), [&](const HandPtr& hand) {
            return hand->metadata().handId == *currentHandId;
        });
        return found == hands.end() ? -1 : static_cast<int>(found - hands.begin());
    });
}

}  // namespace feltmark
