/*
 * Answers questions about a replay position held in a ReplayerState (action count, end of hand,
 * current street) and builds changed copies of it through copyWith. It also turns a playback speed
 * into a step interval.
 */
#include "core/replayer/replayer_state.h"

#include <cmath>

namespace feltmark {

// The interval is rounded to the nearest millisecond: 0.5 gives 2000, 2.0 gives 500 and 3.0 gives
// 333.
int playbackIntervalMillis(double speed) { return static_cast<int>(std::lround(1000.0 / speed)); }

int ReplayerState::totalActions() const { return hand ? static_cast<int>(hand->actions().size()) : 0; }

// A hand with no actions gives a total of 0, so the starting index of -1 already meets 0 - 1 and
// counts as the end.
bool ReplayerState::isAtEnd() const { return !hand || actionIndex >= totalActions() - 1; }

Street ReplayerState::currentStreet() const {
    if (!hand || actionIndex < 0) return Street::preflop;
    const auto& actions = hand->actions();
    if (actions.empty()) return Street::preflop;
    const std::size_t index = static_cast<std::size_t>(actionIndex);
    // An index past the list falls back to the last action's street rather than reading beyond the
    // vector.
    return index < actions.size() ? actions[index].street : actions.back().street;
}

ReplayerState ReplayerState::copyWith(const ReplayerChanges& changes) const {
    ReplayerState copy = *this;
    if (changes.hand) copy.hand = *changes.hand;
    if (changes.actionIndex) copy.actionIndex = *changes.actionIndex;
    if (changes.isPlaying) copy.isPlaying = *changes.isPlaying;
    if (changes.playbackSpeed) copy.playbackSpeed = *changes.playbackSpeed;
    // These optionals are copied only when engaged, so copyWith cannot empty them here.
    // clearLastAction runs after them and so wins over a lastAction given in the same change.
    if (changes.currentState) copy.currentState = changes.currentState;
    if (changes.lastAction) copy.lastAction = changes.lastAction;
    if (changes.lastActionSeat) copy.lastActionSeat = changes.lastActionSeat;
    if (changes.isJumping) copy.isJumping = *changes.isJumping;
    if (changes.clearLastAction) {
        copy.lastAction.reset();
        copy.lastActionSeat.reset();
    }
    return copy;
}

}  // namespace feltmark
