/*
 * Tests the mixer that queues 16-bit samples per source and takes them out as summed chunks with a
 * peak level for each source. append() fills a queue unless the source is muted, and mixedChunk()
 * consumes from both, padding whichever runs short. The tests also watch the storage behind a
 * queue: readIndex() is where unread samples begin, and queuedCount() includes samples already
 * read but not yet removed.
 */
#include "audio/AudioSampleMixer.h"

#include <gtest/gtest.h>

#include <vector>

using corvel::AudioSampleMixer;
using corvel::MixedAudioChunk;
using Source = AudioSampleMixer::Source;

namespace {

std::vector<int16_t> filled(size_t count, int16_t value) {
    return std::vector<int16_t>(count, value);
}

} // namespace

TEST(AudioSampleMixer, NonPositiveFrameCountLeavesQueuesAlone) {
    AudioSampleMixer mixer;
    mixer.append(Source::system, filled(10, 5));
    // The silence flag is set and samples are waiting, yet a count of zero or less returns the
    // empty chunk and moves no read position.
    for (const int n : {0, -1, -480}) {
        EXPECT_EQ(mixer.mixedChunk(n, true), MixedAudioChunk::empty);
        EXPECT_EQ(mixer.unreadCount(Source::system), 10);
        EXPECT_EQ(mixer.readIndex(Source::system), 0);
    }
}

TEST(AudioSampleMixer, NothingQueuedGivesSilenceOnlyWhenAsked) {
    AudioSampleMixer mixer;
    const MixedAudioChunk silence = mixer.mixedChunk(480, true);
    EXPECT_EQ(silence.samples, filled(480, 0));
    EXPECT_EQ(silence.systemLevel, 0.0F);
    EXPECT_EQ(silence.microphoneLevel, 0.0F);
    EXPECT_EQ(mixer.mixedChunk(480, false), MixedAudioChunk::empty);
}

TEST(AudioSampleMixer, ShortSourceIsPaddedAndItsQueueEmptied) {
    AudioSampleMixer mixer;
    std::vector<int16_t> system(200);
    for (size_t i = 0; i < system.size(); ++i) {
        // Values 1 to 200 are distinct and never zero, so shifted samples and padding can be told
        // apart.
        system[i] = static_cast<int16_t>(i + 1);
    }
    mixer.append(Source::system, system);
    // Even without the silence flag the chunk has full length once one source has samples: 200
    // samples and 280 zeros.
    const MixedAudioChunk chunk = mixer.mixedChunk(480, false);
    ASSERT_EQ(chunk.samples.size(), 480U);
    EXPECT_TRUE(std::equal(system.begin(), system.end(), chunk.samples.begin()));
    EXPECT_TRUE(
        std::all_of(chunk.samples.begin() + 200, chunk.samples.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(mixer.readIndex(Source::system), 0);
    EXPECT_EQ(mixer.queuedCount(Source::system), 0);
}

TEST(AudioSampleMixer, SumsSaturateAtSixteenBits) {
    struct Case {
        int16_t system;
        int16_t microphone;
        int16_t expected;
    };
    // 30000 + 10000 = 40000 is cut to 32767 and -40000 to -32768. The sum 32767 - 32768 = -1 must
    // come through unchanged, so clamping applies to the result only.
    for (const Case& c : {Case{30000, 10000, 32767}, Case{-30000, -10000, -32768}, Case{32767, -32768, -1},
                          Case{100, -40, 60}}) {
        AudioSampleMixer mixer;
        mixer.append(Source::system, filled(1, c.system));
        mixer.append(Source::microphone, filled(1, c.microphone));
        const MixedAudioChunk chunk = mixer.mixedChunk(1, false);
        ASSERT_EQ(chunk.samples.size(), 1U);
        EXPECT_EQ(chunk.samples[0], c.expected) << c.system << " + " << c.microphone;
    }
}

TEST(AudioSampleMixer, LevelsArePeaksOverFullScale) {
    struct Case {
        std::vector<int16_t> system;
        std::vector<int16_t> microphone;
        float systemLevel;
        float microphoneLevel;
    };
    // A level is the largest magnitude divided by 32767. For -32768 that would be slightly above
    // 1, so it is capped; in the last case -2 outweighs 1 and gives 2 / 32767. An empty source
    // gives 0.
    const std::vector<Case> cases = {
        {{-32768}, {}, 1.0F, 0.0F},
        {{16384, -3}, {0, 0}, 16384.0F / 32767.0F, 0.0F},
        {{1, -2}, {-32767, 5}, 2.0F / 32767.0F, 1.0F},
    };
    for (const Case& c : cases) {
        AudioSampleMixer mixer;
        mixer.append(Source::system, c.system);
        mixer.append(Source::microphone, c.microphone);
        const MixedAudioChunk chunk = mixer.mixedChunk(4, false);
        EXPECT_FLOAT_EQ(chunk.systemLevel, c.systemLevel);
        EXPECT_FLOAT_EQ(chunk.microphoneLevel, c.microphoneLevel);
    }
}

TEST(AudioSampleMixer, MutingDiscardsQueuedSamplesAndDropsLaterOnes) {
    AudioSampleMixer mixer;
    mixer.append(Source::system, filled(100, 7));
    mixer.append(Source::microphone, filled(100, 1000));
    // Audio queued before the mute must go too, or it would still be heard afterwards.
    mixer.setMuted(Source::microphone, true);
    EXPECT_EQ(mixer.queuedCount(Source::microphone), 0);
    mixer.append(Source::microphone, filled(100, 1000));
    EXPECT_EQ(mixer.queuedCount(Source::microphone), 0);

    const MixedAudioChunk chunk = mixer.mixedChunk(100, false);
    // A leaked microphone sample would make these 1007 instead of 7.
    EXPECT_EQ(chunk.samples, filled(100, 7));
    EXPECT_EQ(chunk.microphoneLevel, 0.0F);

    mixer.setMuted(Source::microphone, false);
    mixer.append(Source::microphone, filled(10, 3));
    // Ten, not 210: what arrived before or during the mute does not come back.
    EXPECT_EQ(mixer.unreadCount(Source::microphone), 10);
}

// Read samples stay at the front of the storage until moving the rest down pays off. That takes at
// least 4096 read samples that also make up half of the queue. With 8193 queued, 4096 read is one
// short, as 2 * 4096 = 8192; with 4100 queued, 4095 read is well past half but under the
// threshold.
TEST(AudioSampleMixer, CompactionCopiesDownOnlyPastThresholdAndHalf) {
    struct Case {
        size_t queued;
        int taken;
        std::ptrdiff_t readIndexAfter;
        std::ptrdiff_t queuedAfter;
    };
    const std::vector<Case> cases = {
        {8192, 4096, 0, 4096},    // threshold and half reached: copied down
        {8193, 4096, 4096, 8193}, // under half: left alone
        {4100, 4095, 4095, 4100}, // under threshold: left alone
        {300, 300, 0, 0},         // all read: emptied whatever the size
    };
    for (const Case& c : cases) {
        AudioSampleMixer mixer;
        mixer.append(Source::system, filled(c.queued, 1));
        // The chunk itself is ignored; only the storage it leaves behind matters here.
        mixer.mixedChunk(c.taken, false);
        EXPECT_EQ(mixer.readIndex(Source::system), c.readIndexAfter) << c.queued << "/" << c.taken;
        EXPECT_EQ(mixer.queuedCount(Source::system), c.queuedAfter) << c.queued << "/" << c.taken;
    }
}

TEST(AudioSampleMixer, ResetUnmutesAndEmpties) {
    AudioSampleMixer mixer;
    mixer.setMuted(Source::system, true);
    mixer.append(Source::microphone, filled(5, 1));
    mixer.reset();
    EXPECT_FALSE(mixer.isMuted(Source::system));
    EXPECT_FALSE(mixer.hasUnreadSamples());
    // A source that was still muted would drop these samples, so the count of 5 confirms the
    // reset.
    mixer.append(Source::system, filled(5, 1));
    EXPECT_EQ(mixer.unreadCount(Source::system), 5);
}
