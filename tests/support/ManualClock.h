#pragma once

#include "foundation/AsyncClock.h"

#include <coroutine>
#include <map>
#include <memory>

namespace corvel {

// A clock that moves only when told to. `advance` runs every sleep that falls due inside the step, in
// deadline order, each resumed at its own deadline, including sleeps started by the resumed code.
// Meant for tests and main-thread use only.
class ManualClock final : public AsyncClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    std::chrono::nanoseconds uptime() const override;
    QCoro::Task<void> sleep(double seconds, CancellationToken token = {}) const override;

    void advance(double seconds);
    // Moves the wall clock without touching uptime or sleepers, as a user changing the time would.
    void setNow(const QDateTime& now);
    // Number of coroutines currently suspended in `sleep`.
    int sleeperCount() const;
    // The deadline, in seconds from now, of the earliest sleeper; negative when there is none.
    double nextDeadline() const;
    // Number of sleepers due `seconds` from now (to the microsecond): a loop asleep until its next
    // round, told from others by when it wakes.
    int sleepersDueIn(double seconds) const;

private:
    struct Sleeper;
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace corvel
