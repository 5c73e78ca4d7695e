#pragma once

#include "foundation/CancellationToken.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>

namespace corvel {

// The clock that code which waits is given, so that tests can run minutes of schedule in milliseconds.
class AsyncClock {
public:
    virtual ~AsyncClock() = default;

    // Wall-clock time (UTC). Jumps when the user changes the system time.
    virtual QDateTime now() const = 0;

    // Time elapsed on a clock that never jumps and keeps counting while the machine sleeps. Use it to
    // measure durations and deadlines.
    virtual std::chrono::nanoseconds uptime() const = 0;

    // Suspends the calling coroutine for `seconds` (negative counts as zero). Ends early with
    // CancellationError when `token` fires.
    virtual QCoro::Task<void> sleep(double seconds, CancellationToken token = {}) const = 0;

    double uptimeSeconds() const { return std::chrono::duration<double>(uptime()).count(); }
};

} // namespace corvel
