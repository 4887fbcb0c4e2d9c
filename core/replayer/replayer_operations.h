#pragma once

#include "core/models/action.h"
#include "core/models/hand.h"
#include "core/replayer/replayer_state.h"

#include <cstdint>
#include <optional>

// The replayer's operations as transitions of its state. Each says what to publish and
// what to do with the one periodic playback timer the holder owns; the holder applies
// the timer first, then publishes. Every timer tick calls playbackTick.
namespace feltmark::replayer {

enum class TimerAction : std::uint8_t {
    leaveAlone,
    // Cancel any running timer and start a periodic one at timerIntervalMillis; the
    // first tick comes one interval later. Also how a running timer is restarted.
    start,
    stop,
};

struct ReplayerUpdate {
    // Nothing when the operation does nothing.
    std::optional<ReplayerState> state;
    TimerAction timer = TimerAction::leaveAlone;
    int timerIntervalMillis = 0;
};

// Stops playback and shows the hand before its first action; the speed is kept.
ReplayerUpdate loadHand(const ReplayerState& state, HandPtr hand);
// The same hand again (same id and number of actions) keeps its position and playback;
// anything else loads it afresh.
ReplayerUpdate refreshHand(const ReplayerState& state, HandPtr hand);
// One action on; reaching the end during playback pauses.
ReplayerUpdate stepForward(const ReplayerState& state);
// What the playback timer does on each tick: a step forward, or a pause when playback
// already stands at the end (after a jump there while playing).
ReplayerUpdate playbackTick(const ReplayerState& state);
ReplayerUpdate stepBackward(const ReplayerState& state);
// Clamped into -1 … totalActions − 1; playback goes on from there.
ReplayerUpdate jumpToAction(const ReplayerState& state, int index);
// To the first action of the street (for preflop the first that is not a blind post),
// showing the table after it; nothing when the hand has no such action.
ReplayerUpdate jumpToStreet(const ReplayerState& state, Street street);
ReplayerUpdate jumpToEnd(const ReplayerState& state);
ReplayerUpdate rewind(const ReplayerState& state);
// Nothing at the end: playback never starts over by itself.
ReplayerUpdate play(const ReplayerState& state);
ReplayerUpdate pause(const ReplayerState& state);
ReplayerUpdate togglePlayPause(const ReplayerState& state);
// Clamped into 0.5 … 3.0; a running timer restarts at the new interval.
ReplayerUpdate setSpeed(const ReplayerState& state, double speed);
// The next speed step; a speed that is not a step goes to 0.5.
ReplayerUpdate increaseSpeed(const ReplayerState& state);
ReplayerUpdate decreaseSpeed(const ReplayerState& state);

}  // namespace feltmark::replayer
