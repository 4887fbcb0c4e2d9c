#pragma once

#include "core/charts/chart_operations.h"
#include "core/charts/chart_recompute.h"
#include "core/charts/chart_state.h"
#include "core/models/candle.h"
#include "core/state/session_list.h"
#include "core/time/local_date_time.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace feltmark {

using ChartStatePtr = std::shared_ptr<const ChartState>;

// The charts screen's view settings and the candles of its window, as one published
// value. It is told of every new session list; the hand index is rebuilt only when the
// list changes, and a recompute whose inputs did not change publishes nothing. An
// operation publishes its new settings first and then the candles of the new window.
class ChartNotifier : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<LocalDateTime()>;

    // `now` gives the current local time, which presets fall back on without hands.
    explicit ChartNotifier(Clock now = &LocalDateTime::now, QObject* parent = nullptr);

    const ChartStatePtr& state() const { return state_; }

    void setSessions(SessionListPtr sessions);

    void setTimeframe(ChartTimeframe timeframe);
    void setUnit(ChartUnit unit);
    void setSource(const std::string& source);
    void setRangePreset(ChartRangePreset preset);
    void setCustomRange(LocalDateTime from, LocalDateTime to);
    void enterHourlyView();
    void enterHandsView();
    void panByFraction(double fraction);
    void zoomByFactor(double factor, double anchor);
    void drillDown(const Candle& candle);

signals:
    void stateChanged(const feltmark::ChartStatePtr& state);

private:
    // Publishes the changed settings, then recomputes.
    void apply(std::optional<ChartState> changed);
    void recompute();
    void publish(ChartState state);

    Clock now_;
    ChartStatePtr state_;
    // Held while the index built from it lives: the list's address is the index's key.
    SessionListPtr sessions_ = SessionList::empty();
    ChartHands hands_;
    ChartRecomputer recomputer_;
};

}  // namespace feltmark
