/*
 * Keeps the chart's view state for the current session list. Each setter passes the current state
 * to a function in the chart namespace, publishes any state it returns, and then recomputes.
 * recomputer_ supplies the index the range and view functions consult, and it returns a new state
 * from the current one and the hand views. setSessions replaces those views whenever a different
 * list arrives.
 */
#include "app/providers/chart_provider.h"

#include <span>
#include <utility>
#include <vector>

namespace feltmark {
namespace {

// One span per session over its hands, with no copy of the hands. The list itself is also passed
// to ChartHands::of, and hands_ is rebuilt each time sessions_ is replaced.
ChartHands handsOf(const SessionListPtr& sessions) {
    std::vector<std::span<const HandPtr>> views;
    views.reserve(sessions->size());
    for (const Session& session : *sessions) views.emplace_back(session.hands);
    return ChartHands::of(sessions.get(), std::move(views));
}

}  // namespace

// The first state is made at the clock's current time. The publish in recompute reaches no
// receiver here, since none can be connected yet.
ChartNotifier::ChartNotifier(Clock now, QObject* parent)
    : QObject(parent),
      now_(std::move(now)),
      state_(std::make_shared<const ChartState>(ChartState::initial(now_()))),
      hands_(handsOf(sessions_)) {
    recompute();
}

void ChartNotifier::setSessions(SessionListPtr sessions) {
    // A null list is treated as the empty one. Handing in the same list pointer again, as a
    // repeated sessionsChanged would, does nothing.
    if (!sessions) sessions = SessionList::empty();
    if (sessions == sessions_) return;
    sessions_ = std::move(sessions);
    hands_ = handsOf(sessions_);
    recompute();
}

void ChartNotifier::publish(ChartState state) {
    state_ = std::make_shared<const ChartState>(std::move(state));
    emit stateChanged(state_);
}

void ChartNotifier::apply(std::optional<ChartState> changed) {
    // A change function that returns nothing leaves the state and the series untouched. Otherwise
    // the changed state is published first, and recompute may publish a second time.
    if (!changed) return;
    publish(std::move(*changed));
    recompute();
}

void ChartNotifier::recompute() {
    if (std::optional<ChartState> next = recomputer_.recompute(*state_, hands_)) publish(std::move(*next));
}

void ChartNotifier::setTimeframe(ChartTimeframe timeframe) {
    // The clock is read at each call, so a range relative to the present is measured from the
    // moment of the change.
    apply(chart::setTimeframe(*state_, timeframe, recomputer_.index(), now_()));
}

void ChartNotifier::setUnit(ChartUnit unit) { apply(chart::setUnit(*state_, unit)); }

void ChartNotifier::setSource(const std::string& source) { apply(chart::setSource(*state_, source)); }

void ChartNotifier::setRangePreset(ChartRangePreset preset) {
    apply(chart::setRangePreset(*state_, preset, recomputer_.index(), now_()));
}

void ChartNotifier::setCustomRange(LocalDateTime from, LocalDateTime to) {
    apply(chart::setCustomRange(*state_, from, to));
}

void ChartNotifier::enterHourlyView() { apply(chart::enterHourlyView(*state_, recomputer_.index(), now_())); }

void ChartNotifier::enterHandsView() { apply(chart::enterHandsView(*state_, recomputer_.index(), now_())); }

void ChartNotifier::panByFraction(double fraction) {
    apply(chart::panByFraction(*state_, fraction, recomputer_.index()));
}

void ChartNotifier::zoomByFactor(double factor, double anchor) {
    apply(chart::zoomByFactor(*state_, factor, anchor, recomputer_.index()));
}

void ChartNotifier::drillDown(const Candle& candle) { apply(chart::drillDown(*state_, candle)); }

}  // namespace feltmark
