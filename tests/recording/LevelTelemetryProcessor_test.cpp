#include "recording/LevelTelemetryProcessor.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

using corvel::LevelTelemetryProcessor;
using corvel::RecordingAudioSource;

namespace {

constexpr double kInterval = 1.0 / 12.0;
// A step that surely passes the gate (uptime is counted in whole nanoseconds).
constexpr double kStep = 0.1;

struct ClampCase {
    float input;
    float smoothedAfterOne;
};

void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << c.input;
}

class LevelClamp : public ::testing::TestWithParam<ClampCase> {};

// A processor fed from a manual clock, as the level callback feeds it.
class LevelFeed {
public:
    LevelFeed() {
        clock.advance(100.0); // uptime as on a running machine, well past the first gate
        processor.reset(epoch, std::nullopt);
    }
    std::optional<corvel::LevelPublishUpdate> ingest(float system, float mic) {
        return processor.ingest(system, mic, clock.uptimeSeconds(), clock.now());
    }
    corvel::ManualClock clock;
    QUuid epoch = QUuid::createUuid();
    LevelTelemetryProcessor processor{kInterval};
};

} // namespace

TEST_P(LevelClamp, ClampsEachInputToTheUnitRangeBeforeSmoothing) {
    LevelFeed feed;
    const auto update = feed.ingest(GetParam().input, GetParam().input);
    ASSERT_TRUE(update);
    EXPECT_FLOAT_EQ(update->ui.soundWaveLevel, GetParam().smoothedAfterOne);
    EXPECT_FLOAT_EQ(update->ui.micWaveLevel, GetParam().smoothedAfterOne);
}

INSTANTIATE_TEST_SUITE_P(Inputs, LevelClamp,
                         ::testing::Values(ClampCase{1.7F, 0.45F}, ClampCase{-0.2F, 0.0F},
                                           ClampCase{std::numeric_limits<float>::quiet_NaN(), 0.0F},
                                           ClampCase{std::numeric_limits<float>::infinity(), 0.45F},
                                           ClampCase{0.5F, 0.225F}));

TEST(LevelTelemetryProcessor, SmoothsFromSilenceOnEveryCallPublishedOrNot) {
    LevelFeed feed;
    const auto first = feed.ingest(1.0F, 0.0F);
    ASSERT_TRUE(first) << "the first sample after a reset always publishes";
    EXPECT_FLOAT_EQ(first->ui.soundWaveLevel, 0.45F);
    EXPECT_EQ(first->sessionID, feed.epoch);
    EXPECT_FALSE(feed.ingest(1.0F, 0.0F)) << "20 ms later nothing is published";
    feed.clock.advance(kStep);
    const auto third = feed.ingest(1.0F, 0.0F);
    ASSERT_TRUE(third);
    EXPECT_NEAR(third->ui.soundWaveLevel, 0.8336F, 1e-4F) << "0.45, 0.6975, 0.8336";
    EXPECT_FLOAT_EQ(third->ui.micWaveLevel, 0.0F);
}

TEST(LevelTelemetryProcessor, PublishesAtMostOncePerTwelfthOfASecond) {
    LevelFeed feed;
    feed.clock.advance(10.0);
    ASSERT_TRUE(feed.ingest(0.3F, 0.3F));
    int published = 0;
    // 20 ms chunks for one second: the gate opens every fifth chunk.
    for (int chunk = 1; chunk <= 50; ++chunk) {
        feed.clock.advance(0.02);
        published += feed.ingest(0.3F, 0.3F) ? 1 : 0;
    }
    EXPECT_EQ(published, 10);

    LevelFeed edge;
    edge.clock.advance(5.0);
    ASSERT_TRUE(edge.ingest(0.1F, 0.1F));
    edge.clock.advance(kInterval * 0.999);
    EXPECT_FALSE(edge.ingest(0.1F, 0.1F)) << "just before the interval";
    edge.clock.advance(kInterval * 0.002);
    EXPECT_TRUE(edge.ingest(0.1F, 0.1F)) << "at or after the interval";
}

TEST(LevelTelemetryProcessor, CarriesTheDurationOnlyOnceTheStartDateIsKnown) {
    LevelFeed feed;
    const auto beforeStart = feed.ingest(0.2F, 0.2F);
    ASSERT_TRUE(beforeStart);
    EXPECT_EQ(beforeStart->ui.recordingDuration, std::nullopt);

    feed.processor.setSessionStartDate(feed.clock.now());
    feed.clock.advance(2.5);
    const auto later = feed.ingest(0.2F, 0.2F);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->ui.recordingDuration, 2.5);
}

TEST(LevelTelemetryProcessor, ResetStartsANewEpochFromSilenceAndUnmutes) {
    LevelFeed feed;
    feed.processor.setMuted(true, RecordingAudioSource::microphone);
    feed.ingest(1.0F, 1.0F);
    const QUuid next = QUuid::createUuid();
    feed.processor.reset(next, std::nullopt);
    const auto update = feed.ingest(1.0F, 1.0F);
    ASSERT_TRUE(update) << "the gate restarts with the epoch";
    EXPECT_EQ(update->sessionID, next);
    EXPECT_FLOAT_EQ(update->ui.soundWaveLevel, 0.45F);
    EXPECT_FLOAT_EQ(update->ui.micWaveLevel, 0.45F) << "the microphone is no longer muted";
}

TEST(LevelTelemetryProcessor, MutingSilencesOneSourceAtOnceAndUnmutingClimbsFromZero) {
    LevelFeed feed;
    for (int i = 0; i < 10; ++i) {
        feed.clock.advance(kStep);
        feed.ingest(0.8F, 0.8F);
    }
    feed.processor.setMuted(true, RecordingAudioSource::microphone);
    feed.clock.advance(kStep);
    const auto muted = feed.ingest(0.8F, 0.8F);
    ASSERT_TRUE(muted);
    EXPECT_FLOAT_EQ(muted->ui.micWaveLevel, 0.0F);
    EXPECT_GT(muted->ui.soundWaveLevel, 0.7F) << "the system level keeps moving";

    feed.processor.setMuted(false, RecordingAudioSource::microphone);
    feed.clock.advance(kStep);
    const auto unmuted = feed.ingest(0.8F, 0.8F);
    ASSERT_TRUE(unmuted);
    EXPECT_FLOAT_EQ(unmuted->ui.micWaveLevel, 0.8F * 0.45F);
}
