/*
 * Drives TapHealth through sequences of failures and checks the state after them. Timestamps are
 * passed in and jitter comes from a callback, so retry times can be compared exactly without
 * waiting. Two counts matter here: failures within the last 60 seconds choose the state, while the
 * attempt number sets the retry delay and lasts until a success.
 */
#include "audio/TapHealth.h"

#include <gtest/gtest.h>

using corvel::TapHealth;
using corvel::TapRecorderError;

namespace {

const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
const TapRecorderError creationFailed(TapRecorderError::Kind::tapCreationFailed, 6);

} // namespace

TEST(TapHealth, FailuresInOneWindowRecoverThenDegradeThenOpenTheBreaker) {
    // With a fixed jitter of 0.05 s the first two delays are 0.3 + 0.05 = 350 ms and 0.6 + 0.05 =
    // 650 ms.
    TapHealth health([] { return 0.05; });
    std::vector<std::optional<QString>> lines;
    for (int i = 0; i < 5; ++i) {
        lines.push_back(health.recordFailure(creationFailed, start.addSecs(i)));
        switch (i) {
        case 0:
        case 1: {
            const auto* recovering = std::get_if<TapHealth::Recovering>(&health.state());
            ASSERT_NE(recovering, nullptr) << i;
            EXPECT_EQ(recovering->attempt, i + 1);
            EXPECT_EQ(recovering->nextRetryAt, start.addSecs(i).addMSecs(i == 0 ? 350 : 650));
            break;
        }
        case 2:
        case 3:
            EXPECT_EQ(health.state(), TapHealth::State(TapHealth::Degraded{creationFailed, i + 1}));
            break;
        default:
            EXPECT_EQ(health.state(), TapHealth::State(TapHealth::Failed{creationFailed}));
        }
    }
    EXPECT_EQ(lines.back(),
              QStringLiteral("CoreAudioTapRecorder: Circuit breaker triggered - 5 failures in 60s"));
    EXPECT_FALSE(lines[3]);
}

TEST(TapHealth, WindowKeepsSixtySecondsAndAttemptsCountOn) {
    TapHealth health([] { return 0.0; });
    health.recordFailure(creationFailed, start);
    health.recordFailure(creationFailed, start.addSecs(1));
    // Exactly 60 s after the first failure it still counts; 61 s after the second it does not.
    health.recordFailure(creationFailed, start.addSecs(60));
    EXPECT_TRUE(std::holds_alternative<TapHealth::Degraded>(health.state()));
    // By now the earlier failures are 122, 121 and 62 s old, so this one stands alone in its
    // window and the state falls back from Degraded to Recovering.
    health.recordFailure(creationFailed, start.addSecs(122));
    const auto* recovering = std::get_if<TapHealth::Recovering>(&health.state());
    ASSERT_NE(recovering, nullptr);
    EXPECT_EQ(recovering->attempt, 3) << "only a success resets the attempt count";
}

TEST(TapHealth, BackoffIsCappedAtFiveSeconds) {
    EXPECT_DOUBLE_EQ(TapHealth::backoffSeconds(1, 0.0), 0.3);
    EXPECT_DOUBLE_EQ(TapHealth::backoffSeconds(2, 0.1), 0.7);
    // Doubling from 0.3 would give 0.3 * 32 = 9.6 s at attempt 6, so the cap applies. It covers
    // the jitter as well, as the next case shows.
    EXPECT_DOUBLE_EQ(TapHealth::backoffSeconds(6, 0.0), 5.0);
    EXPECT_DOUBLE_EQ(TapHealth::backoffSeconds(30, 0.1), 5.0);
}

TEST(TapHealth, SuccessClearsEverything) {
    TapHealth health([] { return 0.0; });
    health.recordFailure(TapRecorderError(TapRecorderError::Kind::tapPermissionDenied), start);
    health.recordSuccess();
    EXPECT_EQ(health.state(), TapHealth::State(TapHealth::Healthy{}));
    EXPECT_TRUE(health.failureTimestamps().empty());
    EXPECT_EQ(health.recoveryAttempt(), 0);
    EXPECT_FALSE(health.lastError());
}
