#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace feltmark {

// A value computed at its first use and kept, safely from any thread. Copying gives an
// empty slot: a copy stands for a new value whose derived values are computed afresh.
template <typename T>
class Lazy {
public:
    Lazy() = default;
    Lazy(const Lazy&) : slot_(std::make_unique<Slot>()) {}
    Lazy& operator=(const Lazy&) {
        slot_ = std::make_unique<Slot>();
        return *this;
    }

    template <typename Compute>
    const T& get(Compute compute) const {
        std::call_once(slot_->once, [&] { slot_->value.emplace(compute()); });
        return *slot_->value;
    }

private:
    struct Slot {
        std::once_flag once;
        std::optional<T> value;
    };
    std::unique_ptr<Slot> slot_ = std::make_unique<Slot>();
};

}  // namespace feltmark
