#include "recording/LevelTelemetryProcessor.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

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
    // 20 ms chunks for one second of loud and quiet chunks in turn, so the level the meter shows
    // keeps moving: the gate opens every fifth chunk.
    for (int chunk = 1; chunk <= 50; ++chunk) {
        feed.clock.advance(0.02);
        const float level = chunk % 2 == 0 ? 0.9F : 0.1F;
        published += feed.ingest(level, level) ? 1 : 0;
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

namespace {

struct VisibleChangeCase {
    const char* name;
    float before; // fed long enough for the smoothed level to settle
    float after;  // then fed for two seconds
    int minimumUpdates;
    int maximumUpdates;
    float lastShown; // the level of the last update, when there is one
};

void PrintTo(const VisibleChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelVisibleChange : public ::testing::TestWithParam<VisibleChangeCase> {};

} // namespace

// Each update wakes the main thread: one that would draw the meter as it already is must not go out.
TEST_P(LevelVisibleChange, PublishesOnlyWhenTheMeterWouldShowADifferentLevel) {
    const VisibleChangeCase& c = GetParam();
    LevelFeed feed;
    for (int chunk = 0; chunk < 500; ++chunk) {
        feed.clock.advance(0.02);
        feed.ingest(c.before, c.before);
    }
    int updates = 0;
    std::optional<corvel::LevelPublishUpdate> last;
    for (int chunk = 0; chunk < 100; ++chunk) {
        feed.clock.advance(0.02);
        if (const auto update = feed.ingest(c.after, c.after)) {
            ++updates;
            last = update;
        }
    }
    EXPECT_GE(updates, c.minimumUpdates);
    EXPECT_LE(updates, c.maximumUpdates);
    if (last) {
        EXPECT_NEAR(last->ui.soundWaveLevel, c.lastShown, 0.002F);
        EXPECT_FLOAT_EQ(last->ui.micWaveLevel, last->ui.soundWaveLevel);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelVisibleChange,
    ::testing::Values(VisibleChangeCase{"steady", 0.3F, 0.3F, 0, 0, 0.0F},
                      VisibleChangeCase{"within one thousandth", 0.3003F, 0.3008F, 0, 0, 0.0F},
                      VisibleChangeCase{"into the next thousandth", 0.3005F, 0.3015F, 1, 2, 0.3015F},
                      // Decaying towards silence the level passes a few thousandths within a fifth
                      // of a second, lingers below one for a moment, then shows zero.
                      VisibleChangeCase{"to silence", 0.5F, 0.0F, 3, 4, 0.0F},
                      // The smallest level a 16-bit sample can have is sound, not silence.
                      VisibleChangeCase{"from silence to one sample step", 0.0F, 1.0F / 32767.0F, 1, 1,
                                        0.45F / 32767.0F},
                      VisibleChangeCase{"silent", 0.0F, 0.0F, 0, 0, 0.0F},
                      VisibleChangeCase{"from silence to a whisper", 0.0F, 0.0001F, 1, 1, 0.0000450F}),
    [](const ::testing::TestParamInfo<VisibleChangeCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(LevelTelemetryProcessor, SteadyLevelsStillPublishEachNewSecondOfTheDuration) {
    LevelFeed feed;
    feed.processor.setSessionStartDate(feed.clock.now());
    for (int chunk = 0; chunk < 100; ++chunk) {
        feed.clock.advance(0.02);
        feed.ingest(0.4F, 0.4F);
    }
    std::vector<double> durations;
    for (int chunk = 0; chunk < 150; ++chunk) {
        feed.clock.advance(0.02);
        if (const auto update = feed.ingest(0.4F, 0.4F)) {
            ASSERT_TRUE(update->ui.recordingDuration);
            durations.push_back(*update->ui.recordingDuration);
        }
    }
    // Two seconds of settled levels, then three more: one update at each whole second.
    ASSERT_EQ(durations.size(), 3U);
    for (size_t i = 0; i < durations.size(); ++i) {
        EXPECT_NEAR(durations[i], 3.0 + static_cast<double>(i), 0.021);
    }
}

// A level that only decays never reaches zero by itself in floating point; the meter must still end
// empty once the audio stops, on both sources, and stay quiet after that.
TEST(LevelTelemetryProcessor, AStoppedSoundSettlesAtExactlyZero) {
    for (const float loud : {1.0F, 0.5F, 0.001F}) {
        SCOPED_TRACE(loud);
        LevelFeed feed;
        for (int chunk = 0; chunk < 50; ++chunk) {
            feed.clock.advance(0.02);
            feed.ingest(loud, loud);
        }
        std::optional<corvel::LevelPublishUpdate> last;
        int chunksToLast = 0;
        for (int chunk = 1; chunk <= 50; ++chunk) {
            feed.clock.advance(0.02);
            if (const auto update = feed.ingest(0.0F, 0.0F)) {
                last = update;
                chunksToLast = chunk;
            }
        }
        ASSERT_TRUE(last);
        EXPECT_EQ(last->ui.soundWaveLevel, 0.0F);
        EXPECT_EQ(last->ui.micWaveLevel, 0.0F);
        EXPECT_LE(chunksToLast, 25) << "zero within half a second of silence";
        for (int chunk = 0; chunk < 3000; ++chunk) {
            feed.clock.advance(0.02);
            EXPECT_FALSE(feed.ingest(0.0F, 0.0F)) << "a minute of silence shows nothing new";
        }
        // The first sound after that shows again.
        feed.clock.advance(0.02);
        const auto again = feed.ingest(loud, 0.0F);
        ASSERT_TRUE(again);
        EXPECT_FLOAT_EQ(again->ui.soundWaveLevel, loud * 0.45F);
        EXPECT_EQ(again->ui.micWaveLevel, 0.0F);
    }
}
