#pragma once

#include "foundation/AsyncResult.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvel {

// At most one operation in flight: callers that arrive while it runs join it instead of starting a
// second one, and every one of them gets the same result or the same error. The next call after it
// ends starts a new operation. Main thread only.
template <typename T>
class SharedOperation {
    struct Inflight {
        AsyncResult<T> result;
    };
    struct Slot {
        std::shared_ptr<Inflight> current;
    };

public:
    SharedOperation()
        : slot_(std::make_shared<Slot>()) {}

    bool isRunning() const { return static_cast<bool>(slot_->current); }

    // `start` is a callable returning QCoro::Task<T>; it is invoked only when nothing is in flight.
    template <typename Start>
    QCoro::Task<T> run(Start start) {
        auto inflight = slot_->current;
        if (!inflight) {
            inflight = std::make_shared<Inflight>();
            slot_->current = inflight;
            drive(slot_, inflight, std::move(start));
        }
        co_return co_await inflight->result;
    }

private:
    template <typename Start>
    static QCoro::Task<void> drive(std::weak_ptr<Slot> weakSlot, std::shared_ptr<Inflight> inflight,
                                   Start start) {
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await start();
                value.emplace(true);
            } else {
                value.emplace(co_await start());
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Clear the slot before completing, so an awaiter that resumes and calls run() again starts a
        // fresh operation instead of joining the finished one.
        if (auto slot = weakSlot.lock(); slot && slot->current == inflight)
            slot->current.reset();
        if (error)
            inflight->result.setError(error);
        else if constexpr (std::is_void_v<T>)
            inflight->result.setValue();
        else
            inflight->result.setValue(std::move(*value));
    }

    std::shared_ptr<Slot> slot_;
};

} // namespace corvel
