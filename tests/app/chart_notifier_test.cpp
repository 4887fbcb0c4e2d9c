/*
 * Checks that the chart notifier turns a session list into candles of the running result over a
 * time window, and publishes each new state through stateChanged. The notifier takes a clock when
 * it is built, fixed here at noon on 20 March 2024, so the default window is the same on every
 * run. The test feeds it a three-day list, then the same list again, a unit change, a range preset
 * and an empty list. After each step it reads both the current state and the states the spy
 * caught.
 */
#include "app/providers/chart_provider.h"
#include "tests/app/app_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace feltmark;
using namespace feltmark::testing;

namespace {

// Midnight unless an hour is given, so a day's value compares equal to a daily candle's start.
LocalDateTime at(int year, int month, int day, int hour = 0) {
    return LocalDateTime::fromParts(year, month, day, hour);
}

SessionListPtr threeDays() {
    return SessionList::make({makeSession("c", at(2024, 3, 3), {makeHand("5", at(2024, 3, 3, 21), -0.50)}),
                              makeSession("b", at(2024, 3, 2), {makeHand("3", at(2024, 3, 2, 20), 2.00)}),
                              makeSession("a", at(2024, 3, 1),
                                          {makeHand("1", at(2024, 3, 1, 20), 1.00),
                                           makeHand("2", at(2024, 3, 1, 22), -0.25)})});
}

// The state carried by the index-th emission the spy recorded.
ChartStatePtr stateOf(const QSignalSpy& spy, int index) { return spy.at(index).at(0).value<ChartStatePtr>(); }

}  // namespace

class ChartNotifierTest : public QObject {
    Q_OBJECT

private slots:
    void candlesFollowTheSessionListAndTheSettings() {
        ChartNotifier charts([] { return at(2024, 3, 20, 12); });
        QVERIFY(charts.state()->candles.empty());
        QCOMPARE(charts.state()->totalHands, std::size_t(0));

        QSignalSpy published(&charts, &ChartNotifier::stateChanged);
        const SessionListPtr sessions = threeDays();
        charts.setSessions(sessions);
        QCOMPARE(published.count(), 1);
        QCOMPARE(charts.state()->totalHands, std::size_t(4));
        // The initial window is the month before the clock's day, daily.
        const std::vector<Candle>& candles = charts.state()->candles;
        QCOMPARE(candles.size(), std::size_t(31));
        const auto march2 = std::find_if(candles.begin(), candles.end(),
                                         [](const Candle& candle) { return candle.start == at(2024, 3, 2); });
        QVERIFY(march2 != candles.end());
        QCOMPARE(march2->open, 0.75);
        QCOMPARE(march2->close, 2.75);
        QCOMPARE(charts.state()->lastHandAt, std::optional<LocalDateTime>(at(2024, 3, 3, 21)));

        // The same list again changes nothing.
        charts.setSessions(sessions);
        QCOMPARE(published.count(), 1);

        // The new unit first, with the old candles, then the candles in big blinds.
        charts.setUnit(ChartUnit::bb);
        QCOMPARE(published.count(), 3);
        QCOMPARE(stateOf(published, 1)->unit, ChartUnit::bb);
        QCOMPARE(stateOf(published, 1)->candles, candles);
        // The last close, 2.25 in money, reads 22.5 in big blinds.
        QCOMPARE(stateOf(published, 2)->candles.back().close, 22.5);

        charts.setRangePreset(ChartRangePreset::today);
        // The window starts on March 3, the day of the last hand, not on the clock's March 20.
        QCOMPARE(charts.state()->windowStart, at(2024, 3, 3));
        QCOMPARE(charts.state()->candles.size(), std::size_t(1));

        charts.setSessions(SessionList::empty());
        QVERIFY(charts.state()->candles.empty());
        QCOMPARE(charts.state()->totalHands, std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(ChartNotifierTest)
#include "chart_notifier_test.moc"
