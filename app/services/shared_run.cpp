/*
 * Lets callers asking with the same key share one run of an operation. The first caller records a
 * pending entry that holds a promise's future, and later callers await that future. The first
 * caller then publishes the result and clears the entry.
 */
#include "app/services/shared_run.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace feltmark {

SharedRun::SharedRun() : state_(std::make_shared<State>()) {}

QCoro::Task<bool> SharedRun::run(std::string key, std::function<QCoro::Task<bool>()> operation) {
    const std::shared_ptr<State> state = state_;
    // Only the current pending key is compared, so a different key starts a new run that replaces
    // the pending entry.
    if (state->pending && state->pending->key == key) {
        QFuture<bool> joined = state->pending->result;
        co_return co_await joined;
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const std::uint64_t id = ++state->lastId;
    state->pending = Pending{id, key, promise->future()};

    bool result = false;
    try {
        QCoro::Task<bool> running = operation();
        result = co_await running;
    } catch (...) {
        result = false;
    }
    promise->addResult(result);
    promise->finish();
    // The id check stops a run displaced by a newer key from clearing that newer run's entry.
    if (state->pending && state->pending->id == id) state->pending.reset();
    co_return result;
}

}  // namespace feltmark
