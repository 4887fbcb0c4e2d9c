#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace feltmark {

// Somewhere to run work that the caller does not wait for. The desktop app can hand
// such work to its own thread pool; tests can run it when they choose.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> task) = 0;
};

// The number of workers that keeps every core busy (at least 1).
std::size_t defaultWorkerCount();

// A fixed set of threads taking tasks from one queue in the order they were posted.
// The destructor finishes the queued tasks before joining.
class WorkerPool final : public Executor {
public:
    explicit WorkerPool(std::size_t workers = defaultWorkerCount());
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t size() const { return threads_.size(); }
    void post(std::function<void()> task) override;

    // Runs the function on a worker; its result or exception arrives through the future.
    template <typename Function>
    auto submit(Function function) -> std::future<std::invoke_result_t<Function>> {
        using Result = std::invoke_result_t<Function>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(function));
        std::future<Result> future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    // Blocks until the queue is empty and no task is running.
    void waitIdle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Calls body(worker, index) for every index below count, spread over the pool's workers;
// `worker` (below the pool's size) names the lane, so per-lane state such as a parser
// needs no locking. Returns when all are done; the first exception is rethrown.
void parallelFor(WorkerPool& pool, std::size_t count, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace feltmark
