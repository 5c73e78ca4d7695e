#pragma once

#include "support/TaskOutcome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <exception>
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
    const auto outcome = startTask(std::move(task));
    if (!spinUntil([&] { return outcome->done(); }, timeoutMs))
        throw CoroTimeout();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace corvel::test
