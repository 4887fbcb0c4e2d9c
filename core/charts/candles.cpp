/*
 * Turns a hand index's running totals into OHLC candles, one per hand or one per calendar period.
 * PeriodClock picks the first period start and the boundary where the walk stops, and steps from
 * one start to the next. periodCandles walks those boundaries and finds each period's hand range
 * with lowerBoundInstant, starting at the previous period's end. periodCandle then reads open,
 * close, high and low from the prefix totals over that range.
 */
#include "core/charts/candles.h"

#include "core/charts/chart_time.h"

#include <algorithm>
#include <span>

namespace feltmark {
namespace {

// A period boundary as the local time shown and the instant compared with hand times.
struct Boundary {
    LocalDateTime local;
    // Milliseconds since the epoch, as produced by fromEpochMillis.
    std::int64_t instant = 0;
};

Boundary boundaryAt(LocalDateTime local) { return {local, instantOf(local)}; }

Boundary boundaryAtInstant(std::int64_t instant) { return {LocalDateTime::fromEpochMillis(instant), instant}; }

// Where periods start and where the walk over them stops.
class PeriodClock {
public:
    PeriodClock(ChartTimeframe timeframe, const ChartWindow& window) : timeframe_(timeframe) {
        switch (timeframe) {
            case ChartTimeframe::yearly:
                first_ = boundaryAt(startOfYear(window.start));
                loopEnd_ = boundaryAt(window.end);
                break;
            case ChartTimeframe::monthly:
                first_ = boundaryAt(startOfMonth(window.start));
                loopEnd_ = boundaryAt(window.end);
                break;
            case ChartTimeframe::weekly: {
                const Boundary day = boundaryAt(window.start.startOfDay());
                // Weeks start on Monday, so a window starting on a Thursday (isoWeekday 4) moves
                // back three days from the start of that day.
                first_ = boundaryAtInstant(day.instant - (isoWeekday(window.start) - 1) * kDayMillis);
                loopEnd_ = boundaryAt(window.end);
                break;
            }
            case ChartTimeframe::daily:
                first_ = boundaryAt(window.start.startOfDay());
                // Daily and hourly walks stop at the start of the end's day or hour; yearly,
                // monthly and weekly walks stop at the window end itself.
                loopEnd_ = boundaryAt(window.end.startOfDay());
                break;
            case ChartTimeframe::hourly:
                first_ = boundaryAt(startOfHour(window.start));
                loopEnd_ = boundaryAt(startOfHour(window.end));
                break;
        }
    }

    const Boundary& first() const { return first_; }
    const Boundary& loopEnd() const { return loopEnd_; }

    Boundary next(const Boundary& start) const {
        switch (timeframe_) {
            // Years and months step in local calendar terms because their lengths vary; weeks,
            // days and hours step by fixed milliseconds.
            case ChartTimeframe::yearly: return boundaryAt(startOfNextYear(start.local));
            case ChartTimeframe::monthly: return boundaryAt(startOfNextMonth(start.local));
            case ChartTimeframe::weekly: return boundaryAtInstant(start.instant + 7 * kDayMillis);
            case ChartTimeframe::daily: return boundaryAtInstant(start.instant + kDayMillis);
            case ChartTimeframe::hourly: return boundaryAtInstant(start.instant + kHourMillis);
        }
        // Reached only for a value outside the enum, which steps one day.
        return boundaryAtInstant(start.instant + kDayMillis);
    }

private:
    ChartTimeframe timeframe_;
    Boundary first_;
    Boundary loopEnd_;
};

// The running totals after each hand of a period are prefix[first + 1 … last].
Candle periodCandle(const HandIndex& index, std::span<const double> prefix, LocalDateTime start, LocalDateTime end,
                    std::size_t first, std::size_t last) {
    Candle candle;
    candle.start = start;
    candle.end = end;
    // prefix[i] is the total before hand i, so open is the total before the period's first hand
    // and close is the total after its last; an empty period has open equal to close.
    candle.open = prefix[first];
    candle.close = prefix[last];
    double high = candle.open;
    double low = candle.open;
    for (std::size_t i = first + 1; i <= last; ++i) {
        high = std::max(high, prefix[i]);
        low = std::min(low, prefix[i]);
    }
    candle.high = high;
    candle.low = low;
    // last is one past the final hand, so first 4 and last 8 count hands 4 to 7, which is 4 hands.
    candle.hands = static_cast<int>(last - first);
    // Empty periods keep the default table count and hand times.
    if (last > first) {
        candle.tables = index.distinctTables(first, last);
        candle.firstHandAt = index.time(first);
        candle.lastHandAt = index.time(last - 1);
    }
    return candle;
}

}  // namespace

std::vector<Candle> computeCandles(const HandIndex& index, ChartTimeframe timeframe, ChartHourlyDetail detail,
                                   ChartUnit unit, const ChartWindow& window) {
    if (timeframe == ChartTimeframe::hourly && detail == ChartHourlyDetail::hands) {
        return handCandles(index, unit, window);
    }
    return periodCandles(index, timeframe, unit, window);
}

std::vector<Candle> handCandles(const HandIndex& index, ChartUnit unit, const ChartWindow& window) {
    std::vector<Candle> candles;
    // Instants are compared, so a window whose end is not after its start gives no candles.
    if (instantOf(window.end) <= instantOf(window.start)) return candles;
    const HandRange hands = handsInWindow(index, window);
    const std::span<const double> prefix = index.prefixes(unit);
    candles.reserve(hands.count());
    // hands.last is exclusive; each candle runs from the total before its hand to the total after
    // it, with high and low the larger and smaller of the two.
    for (std::size_t i = hands.first; i < hands.last; ++i) {
        Candle candle;
        candle.start = candle.end = index.time(i);
        candle.firstHandAt = candle.lastHandAt = index.time(i);
        candle.open = prefix[i];
        candle.close = prefix[i + 1];
        candle.high = std::max(candle.open, candle.close);
        candle.low = std::min(candle.open, candle.close);
        candle.hands = 1;
        candle.tables = 1;
        candle.handId = index.handId(i);
        candle.tableName = index.tableName(index.tableNumber(i));
        candles.push_back(std::move(candle));
    }
    return candles;
}

std::vector<Candle> periodCandles(const HandIndex& index, ChartTimeframe timeframe, ChartUnit unit,
                                  const ChartWindow& window) {
    std::vector<Candle> candles;
    if (instantOf(window.end) <= instantOf(window.start)) return candles;
    const PeriodClock clock(timeframe, window);
    const std::span<const double> prefix = index.prefixes(unit);
    const Boundary& loopEnd = clock.loopEnd();
    std::size_t first = index.lowerBoundInstant(clock.first().instant);
    // The loop runs while a start lies before the stop boundary, and the last period is cut at
    // that boundary.
    for (Boundary start = clock.first(); start.instant < loopEnd.instant;) {
        const Boundary next = clock.next(start);
        const Boundary& end = next.instant < loopEnd.instant ? next : loopEnd;
        // Each period begins at the previous period's end index, so every hand in range lands in
        // exactly one candle.
        const std::size_t last = index.lowerBoundInstant(end.instant, first);
        candles.push_back(periodCandle(index, prefix, start.local, end.local, first, last));
        first = last;
        start = next;
    }
    return candles;
}

}  // namespace feltmark
