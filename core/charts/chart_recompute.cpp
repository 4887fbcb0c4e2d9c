/*
 * Recomputes a chart state's candles only when its inputs change. A signature built from the hand
 * source key and the state's timeframe, detail, unit, window and source is compared with the last
 * one used. The hand index is rebuilt only when the hand source key changes.
 */
#include "core/charts/chart_recompute.h"

#include "core/charts/candles.h"
#include "core/charts/chart_window.h"

namespace feltmark {

ChartHands ChartHands::of(const void* identity, std::vector<std::span<const HandPtr>> sessions) {
    ChartHands hands;
    hands.key.identity = identity;
    hands.key.length = sessions.size();
    // The key also counts total hands, so a hand added to an existing session changes it even when
    // the identity and session count stay the same.
    for (const auto& session : sessions) hands.key.handCount += session.size();
    hands.sessions = std::move(sessions);
    return hands;
}

ChartSignature chartSignature(const ChartState& state, const HandSourceKey& hands) {
    return {hands.identity, hands.length,      state.timeframe, state.hourlyDetail,
            state.unit,     state.windowStart, state.windowEnd, state.source};
}

std::optional<ChartState> ChartRecomputer::recompute(const ChartState& state, const ChartHands& hands) {
    const ChartSignature signature = chartSignature(state, hands.key);
    // Same signature as the last computation, so the candles already match.
    if (signature == lastSignature_) return std::nullopt;

    ChartState next = state;
    if (hands.key.handCount == 0) {
        // Drop the old index too, so that presets no longer look at hands that are gone.
        index_ = HandIndex();
        indexKey_ = hands.key;
        lastSignature_ = signature;
        return next.copyWith({.candles = std::vector<Candle>(),
                              .totalHands = 0,
                              .clearFirstHandAt = true,
                              .clearLastHandAt = true});
    }
    // The index is rebuilt only when the key differs from the one it was built from.
    if (indexKey_ != hands.key) {
        index_ = HandIndex::build(hands.sessions);
        indexKey_ = hands.key;
    }
    if (next.isHandsView()) {
        if (const std::optional<ChartWindow> limited = limitToHandsView(index_, next.window())) {
            next.windowStart = limited->start;
            next.windowEnd = limited->end;
            next.rangePreset = ChartRangePreset::custom;
        }
    }
    const ChartSignature limitedSignature = chartSignature(next, hands.key);
    // Limiting the hands view can lead back to a signature already computed; then only the
    // adjusted window is returned, and only if it changed.
    if (limitedSignature == lastSignature_) {
        if (next == state) return std::nullopt;
        return next;
    }
    lastSignature_ = limitedSignature;

    next.candles = computeCandles(index_, next.timeframe, next.hourlyDetail, next.unit, next.window());
    next.totalHands = index_.size();
    const HandRange shown = handsInWindow(index_, next.window());
    // Reset first, so a window without hands reports no first or last hand time.
    next.firstHandAt.reset();
    next.lastHandAt.reset();
    if (shown.count() > 0) {
        next.firstHandAt = index_.time(shown.first);
        next.lastHandAt = index_.time(shown.last - 1);
    }
    return next;
}

}  // namespace feltmark
