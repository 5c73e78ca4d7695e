#pragma once

#include "foundation/AsyncResult.h"
#include "foundation/CancellationToken.h"

#include <QCoroTask>

#include <memory>
#include <type_traits>
#include <utility>

namespace corvel {

// A coroutine started on the main thread that can be cancelled and awaited by anyone holding a copy
// of its handle. The body receives the handle's cancellation token; cancelling only requests the stop:
// the body ends at its next cancellable wait, normally with CancellationError.
template <typename T = void>
class TaskHandle {
    struct State {
        CancellationSource source;
        AsyncResult<T> result;
        explicit State(const CancellationToken& parent)
            : source(parent) {}
    };

public:
    TaskHandle() = default;

    // `body` is a callable taking a CancellationToken and returning QCoro::Task<T>. It is kept alive
    // until the task ends, so a lambda's captures stay valid across its suspensions.
    template <typename Body>
    static TaskHandle start(Body body, const CancellationToken& parent = {}) {
        TaskHandle handle;
        handle.state_ = std::make_shared<State>(parent);
        run(handle.state_, std::move(body));
        return handle;
    }

    bool isValid() const { return static_cast<bool>(state_); }
    bool isFinished() const { return state_ && state_->result.isDone(); }
    bool isCancellationRequested() const { return state_ && state_->source.isCancelled(); }
    CancellationToken token() const { return state_ ? state_->source.token() : CancellationToken(); }

    void cancel() const {
        if (state_)
            state_->source.cancel();
    }

    // Awaits the end of the task and gives its result, or rethrows its error.
    QCoro::Task<T> result() const {
        const auto state = state_;
        co_return co_await state->result;
    }

private:
    template <typename Body>
    static QCoro::Task<void> run(std::shared_ptr<State> state, Body body) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await body(state->source.token());
                state->result.setValue();
            } else {
                state->result.setValue(co_await body(state->source.token()));
            }
        } catch (...) {
            state->result.setError(std::current_exception());
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace corvel
