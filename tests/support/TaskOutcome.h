#pragma once

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace corvel::test {

// What a task started in the background ended with, for tests that act while it is still suspended.
template <typename T>
struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;

    bool done() const { return value.has_value() || error != nullptr; }

    // The error rethrown as E, or nothing when the task did not fail with an E.
    template <typename E>
    std::optional<E> errorAs() const {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace(true);
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
}
} // namespace detail

// Starts `task` and returns where its outcome will appear; pump the event loop (spinUntil) to let it run.
template <typename T>
std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    detail::settle(std::move(task), outcome);
    return outcome;
}

} // namespace corvel::test
