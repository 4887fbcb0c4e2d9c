/*
 * Keeps the replayer's current state behind a shared pointer and routes every operation through
 * the replayer functions. Each returns a ReplayerUpdate that says what to do with the playback
 * timer and may carry a new state. apply carries out the timer action first, then publishes;
 * publish swaps in the new pointer and emits stateChanged. Timer ticks go through playbackTick
 * along the same path, so automatic play and manual steps reach listeners the same way.
 */
#include "app/providers/replayer_provider.h"

#include <utility>

namespace feltmark {

ReplayerNotifier::ReplayerNotifier(QObject* parent)
    : QObject(parent), state_(std::make_shared<const ReplayerState>()) {
    // A precise timer keeps each tick close to the requested interval, where a coarse Qt timer may
    // fire up to about five percent off.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { apply(replayer::playbackTick(*state_)); });
}

void ReplayerNotifier::apply(replayer::ReplayerUpdate update) {
    switch (update.timer) {
    // The running timer, if any, keeps its interval and its phase.
    case replayer::TimerAction::leaveAlone:
        break;
    case replayer::TimerAction::start:
        // Restarting an active QTimer resets its countdown to the new interval.
        timer_.start(update.timerIntervalMillis);
        break;
    case replayer::TimerAction::stop:
        timer_.stop();
        break;
    }
    // An update with no state changes only the timer and emits nothing.
    if (update.state) publish(std::move(*update.state));
}

void ReplayerNotifier::publish(ReplayerState state) {
    state_ = std::make_shared<const ReplayerState>(std::move(state));
    emit stateChanged(state_);
}

void ReplayerNotifier::loadHand(HandPtr hand) { apply(replayer::loadHand(*state_, std::move(hand))); }
void ReplayerNotifier::refreshHand(HandPtr hand) {
    // The hand is passed as a copy because it may still be needed for the publication below.
    replayer::ReplayerUpdate update = replayer::refreshHand(*state_, hand);
    // The same hand keeps its place (a jump there): the new hand is announced first, then
    // the picture at that place.
    if (update.state && update.state->isJumping) publish(state_->copyWith({.hand = std::move(hand)}));
    apply(std::move(update));
}
void ReplayerNotifier::stepForward() { apply(replayer::stepForward(*state_)); }
void ReplayerNotifier::stepBackward() { apply(replayer::stepBackward(*state_)); }
void ReplayerNotifier::jumpToAction(int index) { apply(replayer::jumpToAction(*state_, index)); }
void ReplayerNotifier::jumpToStreet(Street street) { apply(replayer::jumpToStreet(*state_, street)); }
void ReplayerNotifier::jumpToEnd() { apply(replayer::jumpToEnd(*state_)); }
void ReplayerNotifier::rewind() { apply(replayer::rewind(*state_)); }
void ReplayerNotifier::play() { apply(replayer::play(*state_)); }
void ReplayerNotifier::pause() { apply(replayer::pause(*state_)); }
void ReplayerNotifier::togglePlayPause() { apply(replayer::togglePlayPause(*state_)); }
void ReplayerNotifier::setSpeed(double speed) { apply(replayer::setSpeed(*state_, speed)); }
void ReplayerNotifier::increaseSpeed() { apply(replayer::increaseSpeed(*state_)); }
void ReplayerNotifier::decreaseSpeed() { apply(replayer::decreaseSpeed(*state_)); }

}  // namespace feltmark
