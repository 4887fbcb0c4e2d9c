/*
 * Checks the replayer notifier's playback: a timer steps through a hand's actions at a chosen
 * speed and publishes each new state through stateChanged. The tests share one hand, picked once
 * in initTestCase, and load it into a fresh notifier each time. They check the timer, the playing
 * flag, the position and the speed after play, pause, speed changes and reloads. Where the order
 * of the published states matters, they count them with a spy.
 */
#include "app/providers/replayer_provider.h"
#include "core/services/file_service.h"
#include "tests/app/app_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace feltmark;
using namespace feltmark::testing;

class ReplayerNotifierTest : public QObject {
    Q_OBJECT

private:
    // The hand with the most actions from a generated folder, shared by all tests.
    HandPtr hand_;

private slots:
    void initTestCase() {
        TempDir dir;
        writeCorpusFolder(dir / "hh", 30, 1, 17);
        const std::vector<Session> sessions = FileService(kCorpusHero).loadHandHistoryDirectory(dir / "hh").get();
        for (const Session& session : sessions) {
            for (const HandPtr& hand : session.hands) {
                // Keeps the longest hand; on a tie the first one found stays.
                if (!hand_ || hand->actions().size() > hand_->actions().size()) hand_ = hand;
            }
        }
        // With at least six actions, total - 4 is at least 2 and three forward steps remain to
        // play.
        QVERIFY(hand_ && hand_->actions().size() >= 6);
    }

    void playbackReachesTheEndAndPauses() {
        ReplayerNotifier replayer;
        replayer.loadHand(hand_);
        const int total = replayer.state()->totalActions();
        // From total - 4, three ticks reach the last action at total - 1.
        replayer.jumpToAction(total - 4);
        replayer.setSpeed(3.0);
        QSignalSpy published(&replayer, &ReplayerNotifier::stateChanged);
        replayer.play();
        QVERIFY(replayer.state()->isPlaying);
        QVERIFY(replayer.isTimerRunning());

        QTRY_VERIFY_WITH_TIMEOUT(!replayer.state()->isPlaying, 5000);
        QVERIFY(replayer.state()->isAtEnd());
        QCOMPARE(replayer.state()->actionIndex, total - 1);
        QVERIFY(!replayer.isTimerRunning());
        // Play, then one forward step per tick, the last of which pauses.
        QCOMPARE(published.count(), 4);
        const auto last = published.last().at(0).value<ReplayerStatePtr>();
        QVERIFY(!last->isJumping);
        QVERIFY(last->lastAction.has_value());

        // At the end playback does not start over by itself.
        replayer.play();
        // Play at the end does nothing; rewind is needed before it will start again.
        QVERIFY(!replayer.isTimerRunning());
        replayer.rewind();
        replayer.play();
        QVERIFY(replayer.isTimerRunning());
        replayer.loadHand(hand_);
        // Loading a hand stops the timer but keeps the speed set earlier.
        QVERIFY(!replayer.isTimerRunning());
        QCOMPARE(replayer.state()->playbackSpeed, 3.0);
    }

    void aSpeedChangeRestartsOnlyARunningTimer() {
        ReplayerNotifier replayer;
        replayer.loadHand(hand_);
        replayer.setSpeed(2.0);
        // Setting the speed while paused does not start the timer.
        QVERIFY(!replayer.isTimerRunning());
        replayer.togglePlayPause();
        QVERIFY(replayer.isTimerRunning());
        replayer.decreaseSpeed();
        // From 2.0, one decrease gives 1.5.
        QCOMPARE(replayer.state()->playbackSpeed, 1.5);
        QVERIFY(replayer.isTimerRunning());
        replayer.togglePlayPause();
        QVERIFY(!replayer.isTimerRunning());
        QVERIFY(!replayer.state()->isPlaying);
    }

    void refreshingTheSameHandKeepsItsPlaceAndPlayback() {
        ReplayerNotifier replayer;
        replayer.loadHand(hand_);
        replayer.jumpToAction(2);
        replayer.play();
        QSignalSpy published(&replayer, &ReplayerNotifier::stateChanged);
        replayer.refreshHand(hand_);
        // The new hand first, then the picture at the kept place.
        QCOMPARE(published.count(), 2);
        QCOMPARE(published.at(0).at(0).value<ReplayerStatePtr>()->hand, hand_);
        QCOMPARE(replayer.state()->actionIndex, 2);
        // The kept place is reported as a jump, not as a step.
        QVERIFY(replayer.state()->isJumping);
        QVERIFY(replayer.isTimerRunning());
    }
};

QTEST_GUILESS_MAIN(ReplayerNotifierTest)
#include "replayer_notifier_test.moc"
