/*
 * Keeps a free count and a queue of promises in state that every slot shares. acquire takes a
 * place or queues a promise. Releasing a slot either returns its place or finishes the oldest
 * promise, so the count never grows while a request waits.
 */
#include "app/services/request_slots.h"

#include <qcoro/qcorofuture.h>

namespace feltmark {

RequestSlots::Slot& RequestSlots::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
    }
    return *this;
}

void RequestSlots::Slot::release() {
    // Moving the owner out first makes release run only once, because a moved-from or already
    // released slot has no owner.
    const std::shared_ptr<State> owner = std::move(owner_);
    if (!owner) return;
    if (owner->waiting.empty()) {
        ++owner->free;
        return;
    }
    // The place passes straight to the longest waiting request.
    const std::shared_ptr<QPromise<void>> next = owner->waiting.front();
    owner->waiting.pop_front();
    next->finish();
}

RequestSlots::RequestSlots(int capacity) : state_(std::make_shared<Slot::State>()) { state_->free = capacity; }

QCoro::Task<RequestSlots::Slot> RequestSlots::acquire() {
    const std::shared_ptr<Slot::State> state = state_;
    if (state->free > 0) {
        --state->free;
        co_return Slot(state);
    }
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    state->waiting.push_back(turn);
    QFuture<void> handedOver = turn->future();
    co_await handedOver;
    co_return Slot(state);
}

}  // namespace feltmark
