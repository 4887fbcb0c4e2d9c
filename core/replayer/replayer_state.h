#pragma once

#include "core/models/action.h"
#include "core/models/hand.h"
#include "core/replayer/hand_state.h"

#include <array>
#include <optional>

namespace feltmark {

struct ReplayerChanges;

// The speed steps of playback, slowest first.
inline constexpr std::array<double, 5> kPlaybackSpeedSteps = {0.5, 1.0, 1.5, 2.0, 3.0};
inline constexpr double kSlowestPlaybackSpeed = 0.5;
inline constexpr double kFastestPlaybackSpeed = 3.0;

// Milliseconds between playback steps: 1000 ÷ speed, rounded (667 at 1.5).
int playbackIntervalMillis(double speed);

// Where the replayer stands in one hand, and whether it plays on by itself.
struct ReplayerState {
    HandPtr hand;
    // The last applied action; -1 before the first.
    int actionIndex = -1;
    bool isPlaying = false;
    // Always within 0.5 … 3.0.
    double playbackSpeed = 1.0;
    // The table at actionIndex.
    std::optional<HandState> currentState;
    // The action a single forward step just applied, and its player's seat; empty after
    // any jump.
    std::optional<PokerAction> lastAction;
    std::optional<int> lastActionSeat;
    // The latest change was a jump, so the view skips its per-action animations.
    bool isJumping = false;

    // 0 without a hand.
    int totalActions() const;
    // Without a hand, or at the last action (so a hand without actions is at its end).
    bool isAtEnd() const;
    // The street of the action at actionIndex (of the last action beyond the list);
    // preflop before the first action or without a hand.
    Street currentStreet() const;

    ReplayerState copyWith(const ReplayerChanges& changes) const;
};

// The fields copyWith changes; an absent field keeps the old value. clearLastAction
// empties lastAction and lastActionSeat whatever else is given.
struct ReplayerChanges {
    std::optional<HandPtr> hand{};
    std::optional<int> actionIndex{};
    std::optional<bool> isPlaying{};
    std::optional<double> playbackSpeed{};
    std::optional<HandState> currentState{};
    std::optional<PokerAction> lastAction{};
    std::optional<int> lastActionSeat{};
    std::optional<bool> isJumping{};
    bool clearLastAction = false;
};

}  // namespace feltmark
