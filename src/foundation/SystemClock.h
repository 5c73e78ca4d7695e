#pragma once

#include "foundation/AsyncClock.h"

namespace corvel {

// The real clock: system wall time, CLOCK_BOOTTIME for uptime, event-loop timers for sleeps.
class SystemClock final : public AsyncClock {
public:
    QDateTime now() const override;
    std::chrono::nanoseconds uptime() const override;
    QCoro::Task<void> sleep(double seconds, CancellationToken token = {}) const override;
};

} // namespace corvel
