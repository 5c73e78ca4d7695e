#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace corvel::test {

class CoroTimeout : public std::runtime_error {
public:
    CoroTimeout()
        : std::runtime_error("coroutine did not finish in time") {}
};

// Spins the event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
template <typename Condition>
bool spinUntil(Condition condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Runs a coroutine to completion from a test body, pumping the event loop meanwhile. Rethrows what the
// coroutine threw; throws CoroTimeout when it does not finish in time.
template <typename T>
T runSync(QCoro::Task<T> task, int timeoutMs = 20000) {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    auto wrapper = [](QCoro::Task<T> inner, bool& finished, std::exception_ptr& failure,
                      auto& result) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                result.emplace(true);
            } else {
                result.emplace(co_await inner);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = wrapper(std::move(task), done, error, value);
    if (!spinUntil([&] { return done; }, timeoutMs))
        throw CoroTimeout();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace corvel::test
