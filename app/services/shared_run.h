#pragma once

#include <QFuture>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace feltmark {

// An asynchronous operation that runs once for every caller asking while it is under
// way: a caller with the same key joins the run in progress and gets its result. An
// operation that raises counts as false. Used on one thread.
class SharedRun {
public:
    SharedRun();

    QCoro::Task<bool> run(std::string key, std::function<QCoro::Task<bool>()> operation);
    bool isRunning() const { return state_->pending.has_value(); }

private:
    struct Pending {
        std::uint64_t id;
        std::string key;
        QFuture<bool> result;
    };
    // Shared with the runs, which may outlive their owner.
    struct State {
        std::optional<Pending> pending;
        std::uint64_t lastId = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace feltmark
