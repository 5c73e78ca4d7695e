/*
 * Gives wall time in UTC, an uptime that also counts suspend, and sleeps built from single-shot
 * timers. sleep() cuts a long wait into steps of at most a day, each of which the cancellation
 * token can end early.
 */
#include "foundation/SystemClock.h"

#include "foundation/AsyncResult.h"

#include <QTimer>

#include <cmath>
#include <ctime>
#include <limits>

namespace corvel {
namespace {

constexpr double kMaxTimerSeconds = 24.0 * 3600.0; // well inside QTimer's int milliseconds

double clampedSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        // Infinity becomes the largest double: taking 86400 from it leaves it unchanged, so such a
        // sleep ends only by cancellation. NaN becomes 0.
        return seconds > 0 ? std::numeric_limits<double>::max() : 0.0;
    }
    return seconds < 0 ? 0.0 : seconds;
}

QCoro::Task<void> sleepOnce(double seconds, const CancellationToken& token) {
    token.throwIfCancelled();
    AsyncResult<void> done;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [done]() mutable { done.setValue(); });
    auto registration = token.onCancel([done]() mutable { done.setException(CancellationError()); });
    timer.start(static_cast<int>(std::llround(seconds * 1000.0)));
    co_await done;
}

} // namespace

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::chrono::nanoseconds SystemClock::uptime() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QCoro::Task<void> SystemClock::sleep(double seconds, CancellationToken token) const {
    double remaining = clampedSeconds(seconds);
    // Runs at least once, so a sleep of 0 still checks the token. 100000 s takes steps of 86400
    // and 13600.
    do {
        const double step = std::min(remaining, kMaxTimerSeconds);
        co_await sleepOnce(step, token);
        remaining -= step;
    } while (remaining > 0);
}

} // namespace corvel
