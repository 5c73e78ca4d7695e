#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvel {

namespace detail {
// Resumes a suspended coroutine on the main thread at the next turn of the event loop. Resuming
// later rather than inside the completing call keeps completion free of reentrancy: whoever sets a
// result never finds its own stack running the awaiting coroutine.
void resumeOnMainThread(std::coroutine_handle<> handle);
} // namespace detail

// Delivers the resumptions queued for coroutines once the event loop has ended (the quit path), pass
// after pass: a resumed coroutine may complete what the next one awaits, and Qt delivers what is
// posted during a pass only in the next one. Stops when none is queued or after `maxPasses`, so that
// a task that keeps queueing work cannot hold the quit; returns how many are still queued. Everything
// else posted before is delivered in the first pass. Main thread.
int drainQueuedResumptions(int maxPasses = 256);

// A one-shot result that any number of main-thread coroutines can await. It may be completed from any
// thread; awaiters always resume on the main thread. Copies share the same result.
template <typename T>
class AsyncResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::mutex mutex;
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    AsyncResult()
        : state_(std::make_shared<State>()) {}

    bool isDone() const {
        const std::lock_guard lock(state_->mutex);
        return state_->done;
    }

    // Completes with a value; returns false (and changes nothing) when already complete.
    template <typename... Args>
    bool setValue(Args&&... args) {
        return complete([&](State& state) { state.value.emplace(std::forward<Args>(args)...); });
    }

    bool setError(std::exception_ptr error) {
        return complete([&](State& state) { state.error = std::move(error); });
    }

    template <typename E>
    bool setException(E exception) {
        return setError(std::make_exception_ptr(std::move(exception)));
    }

    // Awaits completion; rethrows the stored error. Yields a copy of the value so every awaiter gets one.
    // The awaited result must outlive the suspension (a named variable or a temporary of the co_await
    // expression both do).
    auto operator co_await() const noexcept { return Awaiter{state_.get(), false}; }

    // Awaits completion and moves the value out; for results with exactly one awaiter.
    auto take() const noexcept { return Awaiter{state_.get(), true}; }

private:
    // Trivially destructible on purpose: g++ 12 can destroy a co_await operand's temporaries twice.
    struct Awaiter {
        State* state;
        bool move;

        bool await_ready() const noexcept {
            const std::lock_guard lock(state->mutex);
            return state->done;
        }

        bool await_suspend(std::coroutine_handle<> handle) const {
            const std::lock_guard lock(state->mutex);
            if (state->done)
                return false;
            state->waiters.push_back(handle);
            return true;
        }

        T await_resume() const {
            const std::lock_guard lock(state->mutex);
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>) {
                if constexpr (std::is_copy_constructible_v<T>) {
                    if (!move)
                        return *state->value;
                }
                // Move-only values can be taken by one awaiter only.
                return std::move(*state->value);
            }
        }
    };

    template <typename Fill>
    bool complete(Fill&& fill) {
        std::vector<std::coroutine_handle<>> waiters;
        {
            const std::lock_guard lock(state_->mutex);
            if (state_->done)
                return false;
            fill(*state_);
            state_->done = true;
            waiters.swap(state_->waiters);
        }
        for (auto handle : waiters)
            detail::resumeOnMainThread(handle);
        return true;
    }

    std::shared_ptr<State> state_;
};

} // namespace corvel
