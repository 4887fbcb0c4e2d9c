#pragma once

#include "core/util/worker_pool.h"

#include <QThreadPool>

#include <functional>

namespace feltmark {

// Hands the core's detached work (such as rewriting legacy cache rows) to a Qt thread
// pool, so that the app's background threads are counted and joined in one place.
class ThreadPoolExecutor final : public Executor {
public:
    // The pool must outlive the executor and run every task it is given.
    explicit ThreadPoolExecutor(QThreadPool& pool) : pool_(pool) {}

    void post(std::function<void()> task) override;

private:
    QThreadPool& pool_;
};

}  // namespace feltmark
