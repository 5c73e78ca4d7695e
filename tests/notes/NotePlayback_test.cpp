/*
 * Checks note audio in two stages: first the decoder alone, by the samples it yields from
 * generated tones, then playback on a real PulseAudio server. Each test writes its own audio into
 * the fixture's temporary folder and has it read back from there. Where the sound itself matters,
 * a SinkMonitor records the server's output, so the length of tone heard can be set against the
 * position reported. The second fixture derives from the first, and its tests fail at setup when
 * the server is not running.
 */
#include "SinkMonitor.h"
#include "ToneAudio.h"
#include "audio/PulseTestServer.h"

#include "foundation/UserDefaults.h"
#include "notes/FileAudioByteSource.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/NoteAudioDecoder.h"
#include "notes/NotePlaybackFailure.h"
#include "notes/PulseNotePlaybackEngine.h"
#include "support/ManualClock.h"
#include "support/TempDirFixture.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace corvel {
namespace {

using test::PulseTestServer;
namespace ToneAudio = test::ToneAudio;

struct Format {
    const char* name;
    const char* container; // nullptr: WAV
    // Null for WAV; tone() reads it only when container is set.
    const char* codec;
    // Largest difference a seek may leave against a straight decode; 0 for PCM.
    int seekTolerance;
};

// The playback tests pick entries by index, 0 for WAV, 1 for AAC and 2 for Vorbis, so a new format
// belongs at the end. The lossy formats may differ by 600 steps after a seek, about 1.8 % of the
// full scale of 32768.
const Format kFormats[] = {
    {"wav", nullptr, nullptr, 0},
    {"aac in mp4", "mp4", "aac", 600},
    {"vorbis in ogg", "ogg", "libvorbis", 600},
};

class NoteAudioFiles : public test::TempDirFixture {
protected:
    // EXPECT is used because ASSERT needs a function that returns void. The file is closed, and so
    // flushed, when `out` goes out of scope on return.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    // The name depends on the container alone, so a second call for the same format in one test
    // overwrites the first file. The encoder gets a scratch path of its own, scratch.tone.mp4 for
    // AAC, and the bytes it returns are written to tone.mp4.
    QString tone(const Format& format, double seconds = 3) {
        if (format.container == nullptr) {
            return write(QStringLiteral("tone.wav"), ToneAudio::wav(seconds));
        }
        const QString name = QStringLiteral("tone.") + QString::fromLatin1(format.container);
        return write(name, ToneAudio::compressed(format.container, format.codec, seconds,
                                                 path(QStringLiteral("scratch.") + name)));
    }
    static std::unique_ptr<NoteAudioDecoder> open(const QString& file) {
        return NoteAudioDecoder::open(std::make_unique<FileAudioByteSource>(file));
    }
    // decode() appends to the vector and returns false once nothing is left, so the empty loop
    // collects all that follows the decoder's current position.
    static std::vector<int16_t> decodeAll(NoteAudioDecoder& decoder) {
        std::vector<int16_t> samples;
        while (decoder.decode(samples)) {
        }
        return samples;
    }
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    static std::vector<float> floats(std::span<const int16_t> samples) {
        std::vector<float> out;
        out.reserve(samples.size());
        for (const int16_t s : samples) {
            out.push_back(float(s) / 32768.0f);
        }
        return out;
    }
};

TEST_F(NoteAudioFiles, DecodesEveryFormatToTheToneAtItsOwnRate) {
    for (const Format& format : kFormats) {
        const std::unique_ptr<NoteAudioDecoder> decoder = open(tone(format));
        EXPECT_EQ(decoder->sampleRate(), ToneAudio::kRate) << format.name;
        EXPECT_EQ(decoder->channels(), 1) << format.name;
        EXPECT_NEAR(decoder->duration(), 3.0, 0.05) << format.name;
        const std::vector<int16_t> samples = decodeAll(*decoder);
        // With one channel, the sample count over the rate is the length in seconds. The next
        // check measures the tone itself, so the right amount of silence would still fail.
        EXPECT_NEAR(double(samples.size()) / ToneAudio::kRate, 3.0, 0.1) << format.name;
        EXPECT_NEAR(ToneAudio::toneSeconds(floats(samples), 1, ToneAudio::kRate), 3.0, 0.1) << format.name;
    }
}

TEST_F(NoteAudioFiles, SeeksLandOnTheExactFrame) {
    // One decoder serves all the targets, so each later seek starts from where the last comparison
    // stopped. Being one frame off shows in the WAV case, whose tolerance is 0. The last
    // comparison reads up to straight[48017 + 2399], index 50416, so the tone must be longer than
    // that.
    constexpr int64_t kTargets[] = {0, 1, 24000, 48017};
    constexpr size_t kCompared = 2400;
    for (const Format& format : kFormats) {
        const QString file = tone(format);
        const std::vector<int16_t> straight = decodeAll(*open(file));
        const std::unique_ptr<NoteAudioDecoder> decoder = open(file);
        for (const int64_t target : kTargets) {
            decoder->seek(target);
            std::vector<int16_t> after;
            // The last call may add more than is needed; only the first 2400 samples are compared.
            // If the audio runs out early, the ASSERT below stops the test before the indexing.
            while (after.size() < kCompared && decoder->decode(after)) {
            }
            ASSERT_GE(after.size(), kCompared) << format.name << " at " << target;
            int worst = 0;
            for (size_t i = 0; i < kCompared; ++i) {
                worst =
                    std::max(worst, std::abs(int(after[i]) - int(straight[static_cast<size_t>(target) + i])));
            }
            EXPECT_LE(worst, format.seekTolerance) << format.name << " at " << target;
        }
        decoder->seek(10 * ToneAudio::kRate); // past the end: nothing left
        std::vector<int16_t> rest;
        while (decoder->decode(rest)) {
        }
        EXPECT_TRUE(rest.empty()) << format.name;
    }
}

TEST_F(NoteAudioFiles, RefusesWhatIsNoAudioAndStopsWhereAShortWavEnds) {
    try {
        open(write(QStringLiteral("text.m4a"), QByteArray("this is no audio at all, just some text")));
        // Unlike FAIL, this does not return, so the short WAV below is still checked.
        ADD_FAILURE() << "text opened as audio";
    } catch (const NotePlaybackFailure& failure) {
        EXPECT_EQ(failure.error().domain, QStringLiteral("ffmpeg"));
        EXPECT_NE(failure.error().code, 0);
    }
    // A recorder that stopped early: the header claims 3 s, the file holds 1 s.
    const QByteArray full = ToneAudio::wav(3);
    // Keeps the 44 header bytes and one second of 2-byte mono samples. Duration and sample count
    // must both follow the bytes present, not the size in the header.
    const std::unique_ptr<NoteAudioDecoder> decoder =
        open(write(QStringLiteral("short.wav"), full.left(44 + ToneAudio::kRate * 2)));
    EXPECT_DOUBLE_EQ(decoder->duration(), 1.0);
    EXPECT_EQ(decodeAll(*decoder).size(), size_t(ToneAudio::kRate));
}

using test::SinkMonitor;
using test::waitForPlayback;

class NotePlaybackOnPulse : public NoteAudioFiles {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body. The language is fixed because a
    // test below compares an error message with its English text.
    void SetUp() override {
        NoteAudioFiles::SetUp();
        ASSERT_TRUE(PulseTestServer::isRunning()) << "the test services' PulseAudio is not running";
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    // The factory captures the fixture and reads its defaults when called, so it must not be used
    // after the test. The players that take it are locals of the test bodies and go first.
    NotePlaybackEngine::Factory engines() {
        return [this] { return std::make_unique<PulseNotePlaybackEngine>(defaults); };
    }

    UserDefaults defaults;
    ManualClock clock;
};

TEST_F(NotePlaybackOnPulse, ALocalToneRecordingPlaysToItsEnd) {
    MeetingNoteAudioPlayer player(defaults, clock, engines());
    player.load(tone(kFormats[0]));
    ASSERT_TRUE(player.isAudioAvailable());
    EXPECT_DOUBLE_EQ(player.duration(), 3.0);
    // Recording starts before playback; otherwise the beginning of the tone would be missing from
    // the measured length.
    SinkMonitor recorder;
    ASSERT_TRUE(recorder.isRecording());

    player.togglePlayback();
    ASSERT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitForPlayback([&] { return !player.isPlaying(); }));
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
    EXPECT_FALSE(player.errorMessage().has_value());
    EXPECT_NEAR(recorder.toneSeconds(), 3.0, 0.4);
}

TEST_F(NotePlaybackOnPulse, SeekingPlaysOnlyWhatFollows) {
    MeetingNoteAudioPlayer player(defaults, clock, engines());
    player.load(tone(kFormats[1]));
    ASSERT_TRUE(player.isAudioAvailable());
    player.seek(-5);
    EXPECT_EQ(player.currentTime(), 0);
    player.seek(player.duration() - 0.05);
    player.togglePlayback(); // that close to the end starts over
    EXPECT_EQ(player.currentTime(), 0);
    // Stopped before the monitor starts, so the restarted tone does not count towards the length
    // measured below.
    player.pause();

    SinkMonitor recorder;
    ASSERT_TRUE(recorder.isRecording());
    player.play(2.0);
    EXPECT_EQ(player.currentTime(), 2.0);
    ASSERT_TRUE(waitForPlayback([&] { return !player.isPlaying(); }));
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
    // About 1 s should be heard; playing from the start would give about 3 s, far outside the
    // margin.
    EXPECT_NEAR(recorder.toneSeconds(), player.duration() - 2.0, 0.4);
}

TEST_F(NotePlaybackOnPulse, PauseHoldsThePositionAndPlayGoesOnFromIt) {
    // Drives the engine without the player. openFile() returns an error when it fails, so an empty
    // optional means success.
    PulseNotePlaybackEngine engine(defaults);
    ASSERT_FALSE(engine.openFile(tone(kFormats[2])).has_value());
    SinkMonitor recorder;
    ASSERT_TRUE(recorder.isRecording());
    bool finished = false;
    QObject::connect(&engine, &NotePlaybackEngine::finished, [&finished] { finished = true; });

    ASSERT_TRUE(engine.play());
    ASSERT_TRUE(waitForPlayback([&] { return engine.currentTime() >= 0.8; }));
    engine.pause();
    EXPECT_FALSE(engine.isPlaying());
    // The predicate is never true, so the call just runs out its limit and its result is ignored.
    waitForPlayback([] { return false; }, 300); // let the cork settle
    const double held = engine.currentTime();
    waitForPlayback([] { return false; }, 500);
    EXPECT_NEAR(engine.currentTime(), held, 0.05);
    EXPECT_LT(held, 2.0);

    ASSERT_TRUE(engine.play());
    ASSERT_TRUE(waitForPlayback([&] { return finished; }));
    EXPECT_DOUBLE_EQ(engine.currentTime(), engine.duration());
    // The parts before and after the pause add up to one whole tone. Audio lost at the pause or
    // repeated after it would shift the sum.
    EXPECT_NEAR(recorder.toneSeconds(), 3.0, 0.4);
}

TEST_F(NotePlaybackOnPulse, AFileThatIsNoAudioIsReportedNotPlayed) {
    MeetingNoteAudioPlayer player(defaults, clock, engines());
    player.load(write(QStringLiteral("broken.m4a"), QByteArray(4096, '\x17')));
    EXPECT_FALSE(player.isAudioAvailable());
    EXPECT_EQ(player.errorMessage(), QStringLiteral("The audio could not be played."));
    player.togglePlayback();
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(NotePlaybackOnPulse, DestroyingTheEngineMidPlaybackStopsCleanly) {
    // Held by pointer so that it can be destroyed at a chosen moment: while it plays and right
    // after a seek.
    auto engine = std::make_unique<PulseNotePlaybackEngine>(defaults);
    ASSERT_FALSE(engine->openFile(tone(kFormats[1])).has_value());
    ASSERT_TRUE(engine->play());
    ASSERT_TRUE(waitForPlayback([&] { return engine->currentTime() > 0.2; }));
    engine->seek(1.5);
    engine.reset();
    QCoreApplication::processEvents(); // posted news of the gone engine goes nowhere
}

} // namespace
} // namespace corvel
