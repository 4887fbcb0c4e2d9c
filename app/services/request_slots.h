#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>

namespace feltmark {

// A fixed number of places for requests in flight; further requests wait for a place in
// the order they asked. The network layer opens only a few connections per host and
// queues the rest out of sight, where a queued request would use up its connect time
// just waiting. Used on one thread.
class RequestSlots {
public:
    // Held while a request is in flight; gives its place to the next waiting request.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&& other) noexcept : owner_(std::move(other.owner_)) {}
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { release(); }

    private:
        friend class RequestSlots;
        struct State;
        explicit Slot(std::shared_ptr<State> owner) : owner_(std::move(owner)) {}
        void release();

        std::shared_ptr<State> owner_;
    };

    explicit RequestSlots(int capacity);

    QCoro::Task<Slot> acquire();

private:
    std::shared_ptr<Slot::State> state_;
};

struct RequestSlots::Slot::State {
    int free = 0;
    std::deque<std::shared_ptr<QPromise<void>>> waiting;
};

}  // namespace feltmark
