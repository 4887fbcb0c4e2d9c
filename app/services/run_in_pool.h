#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace feltmark {

// Runs the work on one of the pool's threads. Its result, or the exception it raised
// (rethrown as it was, so that callers see the original error type and text), arrives
// through the future, which can be co_awaited on the interface thread.
//
// GCC 12 destroys a lambda written inside a co_await operand twice (and rejects braced
// lists there), so coroutines await futures made by a named function or held in a named
// variable, never `co_await runInPool(pool, [capture] {...})`.
template <typename Work>
auto runInPool(QThreadPool& pool, Work work) -> QFuture<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace feltmark
