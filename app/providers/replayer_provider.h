#pragma once

#include "core/models/action.h"
#include "core/models/hand.h"
#include "core/replayer/replayer_operations.h"
#include "core/replayer/replayer_state.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace feltmark {

using ReplayerStatePtr = std::shared_ptr<const ReplayerState>;

// Where the replayer stands in one hand, as one published value, with the periodic timer
// that plays the hand on by itself. The timer is the holder's only resource: started
// and stopped by the operations, and stopped when the holder goes.
class ReplayerNotifier : public QObject {
    Q_OBJECT

public:
    explicit ReplayerNotifier(QObject* parent = nullptr);

    const ReplayerStatePtr& state() const { return state_; }
    bool isTimerRunning() const { return timer_.isActive(); }

    void loadHand(HandPtr hand);
    void refreshHand(HandPtr hand);
    void stepForward();
    void stepBackward();
    void jumpToAction(int index);
    void jumpToStreet(Street street);
    void jumpToEnd();
    void rewind();
    void play();
    void pause();
    void togglePlayPause();
    void setSpeed(double speed);
    void increaseSpeed();
    void decreaseSpeed();

signals:
    void stateChanged(const feltmark::ReplayerStatePtr& state);

private:
    // Applies the timer change first, then publishes.
    void apply(replayer::ReplayerUpdate update);
    void publish(ReplayerState state);

    ReplayerStatePtr state_;
    QTimer timer_;
};

}  // namespace feltmark
