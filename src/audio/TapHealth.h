#pragma once

#include "audio/TapRecorderError.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace corvel {

// How creating the system-audio tap has been going: failures in the last 60 s, a back-off
// schedule and a circuit-breaker threshold. Only logged; nothing refuses a start because of it.
class TapHealth {
public:
    struct Recovering {
        int attempt = 0;
        QDateTime nextRetryAt;
        bool operator==(const Recovering&) const = default;
    };
    struct Degraded {
        TapRecorderError lastError;
        int failureCount = 0;
        bool operator==(const Degraded&) const = default;
    };
    struct Failed {
        TapRecorderError lastError;
        bool operator==(const Failed&) const = default;
    };
    struct Healthy {
        bool operator==(const Healthy&) const = default;
    };
    using State = std::variant<Recovering, Degraded, Failed, Healthy>;

    // `jitter` gives the random part of the back-off, uniform in [0, 0.1] seconds.
    explicit TapHealth(std::function<double()> jitter = {});

    // Returns the circuit-breaker log line when the breaker opens, else nothing.
    std::optional<QString> recordFailure(const TapRecorderError& error, const QDateTime& now);
    void recordSuccess();

    // Back-off before attempt `attempt` + 1: min(5, 0.3 * 2^(attempt - 1) + jitter) seconds.
    static double backoffSeconds(int attempt, double jitter);

    const State& state() const { return state_; }
    const std::optional<TapRecorderError>& lastError() const { return lastError_; }
    int recoveryAttempt() const { return recoveryAttempt_; }
    const std::vector<QDateTime>& failureTimestamps() const { return failureTimestamps_; }
    double nextJitter() const;

private:
    std::function<double()> jitter_;
    State state_ = Healthy{};
    std::optional<TapRecorderError> lastError_;
    int recoveryAttempt_ = 0;
    std::vector<QDateTime> failureTimestamps_;
};

} // namespace corvel
