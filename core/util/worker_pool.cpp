/*
 * Runs posted tasks on a fixed set of threads sharing one locked queue. run pulls tasks and counts
 * those in flight, waitIdle blocks until that count and the queue are both empty, and parallelFor
 * spreads indexed work over the pool through submit futures.
 */
#include "core/util/worker_pool.h"

#include "core/util/log.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>

namespace feltmark {

// hardware_concurrency may report 0, hence the floor of one.
std::size_t defaultWorkerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

WorkerPool::WorkerPool(std::size_t workers) {
    threads_.reserve(std::max<std::size_t>(1, workers));
    for (std::size_t i = 0; i < std::max<std::size_t>(1, workers); ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Returning only on an empty queue means the destructor's stop flag takes effect only
        // after every queued task has run.
        if (queue_.empty()) return;  // stopping, nothing left
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        // The lock is dropped while the task runs so that other workers and post can proceed.
        lock.unlock();
        try {
            task();
        } catch (const std::exception& error) {
            logLine(std::string("Background task failed: ") + error.what());
        } catch (...) {
            logLine("Background task failed");
        }
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
}

void parallelFor(WorkerPool& pool, std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0) return;
    // Lanes never exceed count: a pool of 8 with 3 indices starts 3 lanes. Each lane takes the
    // next free index from the shared counter until none is left or a lane has failed.
    const std::size_t lanes = std::min(pool.size(), count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::future<void>> done;
    done.reserve(lanes);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        done.push_back(pool.submit([&, lane] {
            try {
                for (std::size_t i = next++; i < count && !failed; i = next++) body(lane, i);
            } catch (...) {
                failed = true;
                throw;
            }
        }));
    }
    std::exception_ptr first;
    // Every future is awaited before rethrowing, since the lanes refer to next, failed and body by
    // reference.
    for (auto& future : done) {
        try {
            future.get();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace feltmark
