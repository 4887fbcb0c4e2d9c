/*
 * Checks the chart operations. Each takes a state and returns either the next state or nothing
 * when it would have no effect. ChartDriver replays them as the chart's holder does: it publishes
 * the returned state, then passes it through a ChartRecomputer that rebuilds the candles. The
 * tests cover timeframe changes, the hands view of at most 220 hands, panning, zooming, drilling
 * down from years to single hands, and settings that leave the state unchanged.
 */
#include "core/charts/chart_operations.h"

#include "core/charts/chart_recompute.h"
#include "core/charts/chart_time.h"
#include "tests/core/chart_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace feltmark {
namespace {

// Drives the chart as its holder does: an operation's state is published, then recomputed.
class ChartDriver {
public:
    // Recomputes once here so the starting state already has candles and an index.
    ChartDriver(std::vector<HandPtr> hands, LocalDateTime now)
        : hands_(std::move(hands)), source_(ChartHands::of(&hands_, {hands_})), now_(now),
          state_(ChartState::initial(now)) {
        recompute();
    }

    const ChartState& state() const { return state_; }
    const HandIndex& index() const { return recomputer_.index(); }
    LocalDateTime now() const { return now_; }

    // False when the operation did nothing.
    bool apply(const std::optional<ChartState>& next) {
        // An empty result means the operation had no effect and the state is left as it was.
        // Otherwise the new state is recomputed before the next operation reads it.
        if (!next) return false;
        state_ = *next;
        recompute();
        return true;
    }

private:
    // The recomputer returns nothing when its inputs match the last run, and the state then stays
    // as it is.
    void recompute() {
        if (auto next = recomputer_.recompute(state_, source_)) state_ = *next;
    }

    // hands_ must be declared before source_, because source_ is built from hands_'s address
    // during initialisation.
    std::vector<HandPtr> hands_;
    ChartHands source_;
    LocalDateTime now_;
    ChartRecomputer recomputer_;
    ChartState state_;
};

using ChartOperations = InBerlin;

TEST_F(ChartOperations, yearlyWithLessThan30DaysOfDataShows30Days) {
    // 30 hands twelve hours apart span 14.5 days, starting 10 March at 20:00.
    ChartDriver chart(handsEvery(at(2024, 3, 10, 20), 30, 60 * 12), at(2024, 6, 1));
    // Yearly over so little data shows all time, from the first hand's midnight for 30 days; that
    // window holds a single 2024 candle, and setting yearly again returns nothing.
    ASSERT_TRUE(chart.apply(chart::setTimeframe(chart.state(), ChartTimeframe::yearly, chart.index(), chart.now())));
    const ChartState& state = chart.state();
    EXPECT_EQ(state.rangePreset, ChartRangePreset::allTime);
    EXPECT_EQ(state.windowStart, at(2024, 3, 10));
    // 30 real days, across the start of summer time.
    EXPECT_EQ(state.windowEnd, at(2024, 4, 9, 1));
    ASSERT_EQ(state.candles.size(), 1u);
    EXPECT_EQ(state.candles[0].start, at(2024, 1, 1));
    EXPECT_EQ(state.candles[0].hands, 30);
    EXPECT_FALSE(chart::setTimeframe(state, ChartTimeframe::yearly, chart.index(), chart.now()));
}

TEST_F(ChartOperations, todayIsTheDayOfTheLatestHandAndHourlyStartsWithHours) {
    // 30 hands two minutes apart, all within the 20:00 hour of 1 May, while now is 20 June.
    ChartDriver chart(handsEvery(at(2024, 5, 1, 20), 30, 2), at(2024, 6, 20, 12));
    ASSERT_TRUE(chart.apply(chart::enterHandsView(chart.state(), chart.index(), chart.now())));
    ASSERT_TRUE(chart.apply(chart::setTimeframe(chart.state(), ChartTimeframe::daily, chart.index(), chart.now())));
    // Leaving the hands view for hourly shows whole hours. "Today" is 1 May, the latest hand's day
    // rather than the day of now, so hour 20 holds all 30 hands.
    ASSERT_TRUE(chart.apply(chart::setTimeframe(chart.state(), ChartTimeframe::hourly, chart.index(), chart.now())));
    const ChartState& state = chart.state();
    EXPECT_EQ(state.hourlyDetail, ChartHourlyDetail::hourly);
    EXPECT_EQ(state.rangePreset, ChartRangePreset::today);
    EXPECT_EQ(state.windowStart, at(2024, 5, 1));
    EXPECT_EQ(state.windowEnd, at(2024, 5, 2));
    EXPECT_EQ(state.candles.size(), 24u);
    EXPECT_EQ(state.candles[20].hands, 30);
}

TEST_F(ChartOperations, theHandsViewShowsTheLast220HandsOfTheDay) {
    // 500 hands a minute apart from 08:00; the last 220 of them are ids 281 to 500.
    ChartDriver chart(handsEvery(at(2024, 5, 1, 8), 500, 1), at(2024, 5, 1, 23));
    ASSERT_TRUE(chart.apply(chart::enterHandsView(chart.state(), chart.index(), chart.now())));
    const ChartState& state = chart.state();
    EXPECT_TRUE(state.isHandsView());
    EXPECT_EQ(state.rangePreset, ChartRangePreset::custom);
    ASSERT_EQ(state.candles.size(), 220u);
    EXPECT_EQ(state.candles.front().handId, "281");
    EXPECT_EQ(state.candles.back().handId, "500");
    EXPECT_FALSE(chart::enterHandsView(state, chart.index(), chart.now()));
    // Entering the hands view twice, or zooming within it, does nothing.
    EXPECT_FALSE(chart::zoomByFactor(state, 2, 0.5, chart.index()));

    const ChartWindow window = state.window();
    // Switching to hourly keeps the window that the hands view had.
    ASSERT_TRUE(chart.apply(chart::enterHourlyView(state, chart.index(), chart.now())));
    EXPECT_EQ(chart.state().hourlyDetail, ChartHourlyDetail::hourly);
    EXPECT_EQ(chart.state().window(), window);
    EXPECT_FALSE(chart::enterHourlyView(chart.state(), chart.index(), chart.now()));
}

TEST_F(ChartOperations, panningTheHandsViewMovesByAtLeastOneHandAndStaysInTheIndex) {
    ChartDriver chart(handsEvery(at(2024, 5, 1, 8), 500, 1), at(2024, 5, 1, 23));
    chart.apply(chart::enterHandsView(chart.state(), chart.index(), chart.now()));
    const auto firstShown = [&] { return std::stoi(*chart.state().candles.front().handId); };
    const auto lastShown = [&] { return std::stoi(*chart.state().candles.back().handId); };

    // Even a tiny fraction moves the view by one hand. -0.5 of 220 hands moves it by 110, from 280
    // to 170. Larger pans stop at the first or last hand of the index, and a pan that cannot move
    // returns nothing.
    ASSERT_TRUE(chart.apply(chart::panByFraction(chart.state(), -0.0001, chart.index())));
    EXPECT_EQ(firstShown(), 280);
    EXPECT_EQ(lastShown(), 499);
    ASSERT_TRUE(chart.apply(chart::panByFraction(chart.state(), -0.5, chart.index())));
    EXPECT_EQ(firstShown(), 170);
    ASSERT_TRUE(chart.apply(chart::panByFraction(chart.state(), -5, chart.index())));
    EXPECT_EQ(firstShown(), 1);
    EXPECT_EQ(lastShown(), 220);
    ASSERT_TRUE(chart.apply(chart::panByFraction(chart.state(), 5, chart.index())));
    EXPECT_EQ(firstShown(), 281);
    EXPECT_EQ(lastShown(), 500);
    EXPECT_FALSE(chart::panByFraction(chart.state(), 0.0000001, chart.index()));
}

TEST_F(ChartOperations, panningKeepsPresetsThatNameALength) {
    ChartDriver chart(handsEvery(at(2024, 5, 1, 8), 50, 60), at(2024, 5, 3));
    const ChartWindow before = chart.state().window();
    ASSERT_TRUE(chart.apply(chart::panByFraction(chart.state(), -0.5, chart.index())));
    EXPECT_EQ(chart.state().rangePreset, ChartRangePreset::last1m);
    // Half the window back is 15 days 12 hours, so the last-month window spans 31 fixed days, and
    // it keeps its preset.
    EXPECT_EQ(fixedMillisBetween(chart.state().windowStart, before.start), 15 * kDayMillis + 12 * kHourMillis);

    chart.apply(chart::setRangePreset(chart.state(), ChartRangePreset::today, chart.index(), chart.now()));
    ASSERT_TRUE(chart.apply(chart::panByFraction(chart.state(), 1, chart.index())));
    // "Today" names no length, so panning it turns the range into a custom one.
    EXPECT_EQ(chart.state().rangePreset, ChartRangePreset::custom);
    EXPECT_EQ(chart.state().windowStart, at(2024, 5, 4));
}

TEST_F(ChartOperations, zoomingScalesTheWindowAroundTheAnchor) {
    ChartDriver chart(handsEvery(at(2024, 5, 1, 8), 5, 60), at(2024, 5, 3));
    // The custom range through 20 May covers whole days up to 21 May, 20 days in all. Zooming by 2
    // at the middle halves it to 10 days around 11 May: 6 May to 16 May.
    chart.apply(chart::setCustomRange(chart.state(), at(2024, 5, 1), at(2024, 5, 20)));
    ASSERT_TRUE(chart.apply(chart::zoomByFactor(chart.state(), 2, 0.5, chart.index())));
    EXPECT_EQ(chart.state().windowStart, at(2024, 5, 6));
    EXPECT_EQ(chart.state().windowEnd, at(2024, 5, 16));
    EXPECT_EQ(chart.state().rangePreset, ChartRangePreset::custom);
    // The factor is held to 5 and the anchor to 1: the window's end stays put.
    ASSERT_TRUE(chart.apply(chart::zoomByFactor(chart.state(), 100, 7, chart.index())));
    // The 10-day window shrinks to 2 days that end on 16 May.
    EXPECT_EQ(chart.state().windowStart, at(2024, 5, 14));
    EXPECT_EQ(chart.state().windowEnd, at(2024, 5, 16));
    // Zooming out is held to five times at once.
    ASSERT_TRUE(chart.apply(chart::zoomByFactor(chart.state(), 0.0001, 0, chart.index())));
    // Anchor 0 pins the start, so the 2-day window grows fivefold to 10 days: 14 May to 24 May.
    EXPECT_EQ(chart.state().windowStart, at(2024, 5, 14));
    EXPECT_EQ(chart.state().windowEnd, at(2024, 5, 24));
    // A NaN factor and a state with an empty index both give nothing.
    EXPECT_FALSE(chart::zoomByFactor(chart.state(), std::nan(""), 0.5, chart.index()));
    EXPECT_FALSE(chart::zoomByFactor(ChartState::initial(at(2024, 5, 3)), 2, 0.5, HandIndex()));
}

TEST_F(ChartOperations, drillingDownGoesFromAYearToSingleHands) {
    // Six hands ten minutes apart on 14 March 2023 from 20:00, then 300 hands a minute apart on 1
    // February 2024.
    std::vector<HandPtr> hands = handsEvery(at(2023, 3, 14, 20), 6, 10);
    const std::vector<HandPtr> later = handsEvery(at(2024, 2, 1, 12), 300, 1);
    hands.insert(hands.end(), later.begin(), later.end());
    ChartDriver chart(hands, at(2024, 6, 1));
    chart.apply(chart::setTimeframe(chart.state(), ChartTimeframe::yearly, chart.index(), chart.now()));
    ASSERT_EQ(chart.state().candles.size(), 2u);

    const auto drill = [&](std::size_t candle) {
        const ChartState state = chart.state();
        EXPECT_TRUE(chart.apply(chart::drillDown(state, state.candles.at(candle))));
        EXPECT_EQ(chart.state().rangePreset, ChartRangePreset::custom);
        return chart.state();
    };
    // Each drill shows the candle's span at the next finer timeframe and sets a custom preset.
    const ChartState months = drill(0);
    EXPECT_EQ(months.timeframe, ChartTimeframe::monthly);
    ASSERT_EQ(months.candles.size(), 12u);
    EXPECT_EQ(months.candles.front().start, at(2023, 1, 1));
    EXPECT_EQ(months.candles.back().end, at(2024, 1, 1));
    EXPECT_EQ(months.candles[2].hands, 6);

    // March 2023 is the third month candle; its week candles start on Monday 27 February.
    const ChartState weeks = drill(2);
    EXPECT_EQ(weeks.timeframe, ChartTimeframe::weekly);
    EXPECT_EQ(weeks.windowStart, at(2023, 3, 1));
    EXPECT_EQ(weeks.windowEnd, at(2023, 4, 1));
    EXPECT_EQ(weeks.candles.front().start, at(2023, 2, 27));

    // The third week runs from 13 to 20 March, so 14 March is day index 1.
    const ChartState days = drill(2);
    EXPECT_EQ(days.timeframe, ChartTimeframe::daily);
    EXPECT_EQ(days.windowStart, at(2023, 3, 13));
    EXPECT_EQ(days.windowEnd, at(2023, 3, 20));
    EXPECT_EQ(days.candles[1].hands, 6);

    const ChartState hours = drill(1);
    EXPECT_EQ(hours.timeframe, ChartTimeframe::hourly);
    EXPECT_EQ(hours.hourlyDetail, ChartHourlyDetail::hourly);
    ASSERT_EQ(hours.candles.size(), 24u);
    EXPECT_EQ(hours.candles[20].hands, 6);

    // Hour 20 of 14 March opens as six single-hand candles; a single hand cannot be drilled
    // further.
    const ChartState handsOfHour = drill(20);
    EXPECT_TRUE(handsOfHour.isHandsView());
    ASSERT_EQ(handsOfHour.candles.size(), 6u);
    EXPECT_EQ(handsOfHour.candles.front().handId, "1");
    EXPECT_FALSE(chart::drillDown(handsOfHour, handsOfHour.candles.front()));
}

TEST_F(ChartOperations, drillingIntoAnHourWithoutHandsShowsTheLast220Hands) {
    // 300 hands a minute apart from 12:00 on 1 February fill only the hours 12 to 16.
    ChartDriver chart(handsEvery(at(2024, 2, 1, 12), 300, 1), at(2024, 2, 2));
    chart.apply(chart::setTimeframe(chart.state(), ChartTimeframe::hourly, chart.index(), chart.now()));
    const ChartState hours = chart.state();
    ASSERT_EQ(hours.candles[3].hands, 0);
    // Drilling into an hour with no hands falls back to the last 220 hands rather than an empty
    // view.
    ASSERT_TRUE(chart.apply(chart::drillDown(hours, hours.candles[3])));
    ASSERT_EQ(chart.state().candles.size(), 220u);
    EXPECT_EQ(chart.state().candles.back().handId, "300");
}

TEST_F(ChartOperations, settingsThatDoNotChangeDoNothing) {
    ChartDriver chart(handsEvery(at(2024, 5, 1, 8), 5, 60), at(2024, 5, 3));
    const ChartState& state = chart.state();
    // The first three calls ask for the values the state already has, so each returns nothing.
    EXPECT_FALSE(chart::setUnit(state, ChartUnit::usd));
    EXPECT_FALSE(chart::setSource(state, "all"));
    EXPECT_FALSE(chart::setRangePreset(state, ChartRangePreset::last1m, chart.index(), chart.now()));
    EXPECT_FALSE(chart::setCustomRange(state, at(2024, 5, 3), at(2024, 5, 2)));

    // A reversed range within one day is put in order and widened to that whole day. Its five
    // hands close at 5 USD, or 50 big blinds.
    ASSERT_TRUE(chart.apply(chart::setCustomRange(state, at(2024, 5, 1, 15), at(2024, 5, 1, 9))));
    EXPECT_EQ(chart.state().windowStart, at(2024, 5, 1));
    EXPECT_EQ(chart.state().windowEnd, at(2024, 5, 2));
    ASSERT_EQ(chart.state().candles.size(), 1u);
    EXPECT_EQ(chart.state().candles[0].close, 5);
    ASSERT_TRUE(chart.apply(chart::setUnit(chart.state(), ChartUnit::bb)));
    EXPECT_EQ(chart.state().candles[0].close, 50);
}

}  // namespace
}  // namespace feltmark
