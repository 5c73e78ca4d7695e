/*
 * Tracks tap failures in a sliding 60-second window and derives a state from their count, until a
 * success clears everything.
 */
#include "audio/TapHealth.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace corvel {

TapHealth::TapHealth(std::function<double()> jitter)
    : jitter_(std::move(jitter)) {}

double TapHealth::nextJitter() const {
    return jitter_ ? jitter_() : QRandomGenerator::global()->bounded(0.1);
}

// Without jitter, attempts 1, 2 and 3 give 0.3, 0.6 and 1.2 seconds; attempt 6 would give 9.6 and
// is capped at 5.
double TapHealth::backoffSeconds(int attempt, double jitter) {
    return std::min(5.0, 0.3 * std::pow(2.0, attempt - 1) + jitter);
}

std::optional<QString> TapHealth::recordFailure(const TapRecorderError& error, const QDateTime& now) {
    failureTimestamps_.push_back(now);
    lastError_ = error;
    const QDateTime windowStart = now.addSecs(-60);
    // The new failure is already in the list, so it counts too. Failures 1 and 2 lead to
    // Recovering, 3 and 4 to Degraded, 5 and more to Failed.
    std::erase_if(failureTimestamps_, [&](const QDateTime& t) { return t < windowStart; });
    const auto count = static_cast<int>(failureTimestamps_.size());
    if (count >= 5) {
        state_ = Failed{error};
        return QStringLiteral("CoreAudioTapRecorder: Circuit breaker triggered - %1 failures in 60s")
            .arg(count);
    }
    if (count >= 3) {
        state_ = Degraded{error, count};
        return std::nullopt;
    }
    recoveryAttempt_ += 1;
    const double delay = backoffSeconds(recoveryAttempt_, nextJitter());
    state_ = Recovering{recoveryAttempt_, now.addMSecs(static_cast<qint64>(std::llround(delay * 1000.0)))};
    return std::nullopt;
}

void TapHealth::recordSuccess() {
    recoveryAttempt_ = 0;
    state_ = Healthy{};
    failureTimestamps_.clear();
    lastError_.reset();
}

} // namespace corvel
