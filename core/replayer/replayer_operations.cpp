/*
 * Implements the replayer commands as functions from a ReplayerState to a ReplayerUpdate. Each
 * command builds the next state by value, usually recomputing the table with handStateAt, and
 * tells the holder whether to start, stop or leave the playback timer. The helpers publish,
 * jumpedTo and stopped give the shared shapes: an update carrying a state, a state reached without
 * per-action animation, and such a state with playback stopped. An update from nothing() means the
 * command had no effect, and nothing is published.
 */
#include "core/replayer/replayer_operations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace feltmark::replayer {
namespace {

// An empty update: no state, and the timer is left alone.
ReplayerUpdate nothing() { return {}; }

ReplayerUpdate publish(ReplayerState state, TimerAction timer = TimerAction::leaveAlone) {
    ReplayerUpdate update{std::move(state), timer, 0};
    // The interval is worked out only when the timer starts, from the speed of the state being
    // published, so a restart after a speed change runs at the new speed.
    if (timer == TimerAction::start) update.timerIntervalMillis = playbackIntervalMillis(update.state->playbackSpeed);
    return update;
}

// The table at `index`, reached by a jump: no per-action animation, no last action.
ReplayerState jumpedTo(const ReplayerState& state, int index) {
    // isJumping marks the move as a jump, so the table is shown without per-action animation.
    return state.copyWith({.actionIndex = index,
                           .currentState = handStateAt(*state.hand, index),
                           .isJumping = true,
                           .clearLastAction = true});
}

ReplayerUpdate stopped(const ReplayerState& state, int index) {
    ReplayerState next = jumpedTo(state, index);
    next.isPlaying = false;
    return publish(std::move(next), TimerAction::stop);
}

}  // namespace

ReplayerUpdate loadHand(const ReplayerState& state, HandPtr hand) {
    // Built from a default state, so position, playback and last action all start fresh; only the
    // speed carries over.
    ReplayerState next;
    next.playbackSpeed = state.playbackSpeed;
    next.currentState = HandState::initial(hand.get());
    next.hand = std::move(hand);
    return publish(std::move(next), TimerAction::stop);
}

ReplayerUpdate refreshHand(const ReplayerState& state, HandPtr hand) {
    // The same id and the same number of actions count as the same hand. Any difference, or a
    // missing old or new hand, loads the new hand afresh.
    const bool sameHand = state.hand && hand && state.hand->metadata().handId == hand->metadata().handId &&
                          state.hand->actions().size() == hand->actions().size();
    if (!sameHand) return loadHand(state, std::move(hand));
    const int count = static_cast<int>(hand->actions().size());
    // Keeps the index within -1 … count − 1. With no actions the only index left is -1.
    const int index = std::clamp(state.actionIndex, -1, count - 1);
    // The hand is replaced before jumpedTo, so the table is recomputed from the new hand's data.
    // The timer is left alone, so playback goes on.
    return publish(jumpedTo(state.copyWith({.hand = std::move(hand)}), index));
}

ReplayerUpdate stepForward(const ReplayerState& state) {
    if (!state.hand || state.isAtEnd()) return nothing();
    const int index = state.actionIndex + 1;
    // The table is recomputed from the first action instead of applying one action to the current
    // picture, so a step always shows what a jump to the same index would.
    HandState picture = handStateAt(*state.hand, index);
    ReplayerState next = state;
    next.actionIndex = index;
    // Unlike a jump, a step records the action and its seat for display.
    next.lastAction = state.hand->actions()[static_cast<std::size_t>(index)];
    next.lastActionSeat = picture.activePlayerSeat;
    next.currentState = std::move(picture);
    next.isJumping = false;
    // Playback stops on reaching the last action. A manual step to the end while paused just
    // publishes.
    if (next.isAtEnd() && next.isPlaying) {
        next.isPlaying = false;
        return publish(std::move(next), TimerAction::stop);
    }
    return publish(std::move(next));
}

ReplayerUpdate playbackTick(const ReplayerState& state) {
    // After a jump to the end during playback, stepForward would return nothing and leave the
    // timer running, so the tick pauses instead.
    if (state.isPlaying && state.isAtEnd()) return pause(state);
    return stepForward(state);
}

ReplayerUpdate stepBackward(const ReplayerState& state) {
    // At -1 there is no earlier step to go back to.
    if (!state.hand || state.actionIndex < 0) return nothing();
    return publish(jumpedTo(state, state.actionIndex - 1));
}

ReplayerUpdate jumpToAction(const ReplayerState& state, int index) {
    if (!state.hand) return nothing();
    // For example, with 10 actions an index of 25 goes to 9 and an index of -5 goes to -1.
    return publish(jumpedTo(state, std::clamp(index, -1, state.totalActions() - 1)));
}

ReplayerUpdate jumpToStreet(const ReplayerState& state, Street street) {
    if (!state.hand) return nothing();
    const auto& actions = state.hand->actions();
    const auto target = std::find_if(actions.begin(), actions.end(), [street](const PokerAction& action) {
        // Preflop skips the blind posts, so the jump lands on the first action that is not a post.
        return action.street == street && !(street == Street::preflop && action.type == ActionType::posts);
    });
    if (target == actions.end()) return nothing();
    return jumpToAction(state, static_cast<int>(target - actions.begin()));
}

ReplayerUpdate jumpToEnd(const ReplayerState& state) {
    if (!state.hand) return nothing();
    // Jumping to either end stops playback, unlike jumpToAction.
    return stopped(state, state.totalActions() - 1);
}

ReplayerUpdate rewind(const ReplayerState& state) {
    if (!state.hand) return nothing();
    return stopped(state, -1);
}

ReplayerUpdate play(const ReplayerState& state) {
    if (!state.hand || state.isAtEnd()) return nothing();
    return publish(state.copyWith({.isPlaying = true}), TimerAction::start);
}

ReplayerUpdate pause(const ReplayerState& state) {
    return publish(state.copyWith({.isPlaying = false}), TimerAction::stop);
}

ReplayerUpdate togglePlayPause(const ReplayerState& state) { return state.isPlaying ? pause(state) : play(state); }

ReplayerUpdate setSpeed(const ReplayerState& state, double speed) {
    // A NaN would pass through std::clamp unchanged, because every comparison with it is false, so
    // it is rejected first.
    if (std::isnan(speed)) return nothing();
    const double clamped = std::clamp(speed, kSlowestPlaybackSpeed, kFastestPlaybackSpeed);
    // Restarting a running timer makes the new interval take effect; a paused replayer is given no
    // timer.
    return publish(state.copyWith({.playbackSpeed = clamped}),
                   state.isPlaying ? TimerAction::start : TimerAction::leaveAlone);
}

ReplayerUpdate increaseSpeed(const ReplayerState& state) {
    // The speed is found by exact equality, so a speed set between steps is not found, and
    // increasing it goes to the first step.
    const auto step = std::find(kPlaybackSpeedSteps.begin(), kPlaybackSpeedSteps.end(), state.playbackSpeed);
    if (step == kPlaybackSpeedSteps.end()) return setSpeed(state, kPlaybackSpeedSteps.front());
    if (step + 1 == kPlaybackSpeedSteps.end()) return nothing();
    return setSpeed(state, *(step + 1));
}

ReplayerUpdate decreaseSpeed(const ReplayerState& state) {
    const auto step = std::find(kPlaybackSpeedSteps.begin(), kPlaybackSpeedSteps.end(), state.playbackSpeed);
    // Both an off-step speed and the slowest step leave the speed as it is.
    if (step == kPlaybackSpeedSteps.end() || step == kPlaybackSpeedSteps.begin()) return nothing();
    return setSpeed(state, *(step - 1));
}

}  // namespace feltmark::replayer
