/*
 * Records through real PipeWire streams and checks the resulting WAV file by looking for known
 * tones in it. Tones are made with `sox` and played into the test graph with `pw-play`, while
 * callbacks gather the level reports and streamed chunks. After the stop, the file's samples must
 * equal the streamed chunks byte for byte, and they are searched in blocks of 100 ms. Other tests
 * cover the choice of microphone from a node list and a start with no PipeWire to reach. Waits are
 * mostly counted in chunks or level reports, so a slow machine does not change what is checked.
 */
#include "audio/PipeWireTestGraph.h"
#include "audio/ScreenCaptureRecorder.h"
#include "audio/ToneAnalysis.h"
#include "foundation/SystemClock.h"
#include "platform/pipewire/PipeWireConnection.h"
#include "support/Coro.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using corvel::PipeWireNode;
using corvel::ScreenCaptureRecorder;
using corvel::ScreenCaptureRecorderError;
using corvel::test::PipeWireRuntime;
using corvel::test::runSync;
using corvel::test::spinUntil;

namespace {

// Gathers the streamed audio in order of arrival. Every access takes the lock, so the recorder may
// deliver from another thread while the test polls the count.
class Chunks {
public:
    void add(QByteArrayView chunk) {
        const std::lock_guard lock(mutex_);
        bytes_.append(chunk);
        ++count_;
    }
    int count() const {
        const std::lock_guard lock(mutex_);
        return count_;
    }
    QByteArray bytes() const {
        const std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    mutable std::mutex mutex_;
    QByteArray bytes_;
    int count_ = 0;
};

} // namespace

TEST(ScreenCaptureRecorder, PrefersAirPodsThenTheDefaultMicrophone) {
    const std::vector<PipeWireNode> nodes = {
        {40, QStringLiteral("alsa_output.speakers"), QStringLiteral("Speakers"),
         QStringLiteral("Audio/Sink")},
        {41, QStringLiteral("alsa_input.usb"), QStringLiteral("USB Microphone"),
         QStringLiteral("Audio/Source")},
        {42, QStringLiteral("bluez_input.ab"), QStringLiteral("Dana's AIRPODS Pro"),
         QStringLiteral("Audio/Source")},
    };
    // The last node wins over the earlier source although its node name says nothing of the kind:
    // the match is on the description and ignores case.
    EXPECT_EQ(ScreenCaptureRecorder::preferredMicrophoneDevice(nodes), QStringLiteral("bluez_input.ab"));
    EXPECT_EQ(ScreenCaptureRecorder::preferredMicrophoneDevice({nodes[0], nodes[1]}), QString())
        << "the default source";
    // A list with only a sink has no microphone at all, which is kept apart from the answer
    // meaning the default source.
    EXPECT_EQ(ScreenCaptureRecorder::preferredMicrophoneDevice({nodes[0]}), std::nullopt);
}

TEST(ScreenCaptureRecorder, RecordsTheOutputToneOverPipeWireWithoutAMicrophone) {
    // Must be in place before the recorder connects and stay until it has stopped, since it
    // decides which PipeWire is reached.
    const PipeWireRuntime runtime;
    ASSERT_FALSE(runtime.folder().isEmpty()) << "the test services' PipeWire is not running";
    corvel::test::LogCapture log;
    corvel::SystemClock clock;
    ScreenCaptureRecorder recorder(clock);
    Chunks chunks;
    float maxSystem = 0;
    float maxMicrophone = 0;
    std::mutex levelMutex;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw.wav"));
    runSync(recorder.startRecording(
        file, true, 24000,
        [&](float system, float microphone) {
            const std::lock_guard lock(levelMutex);
            maxSystem = std::max(maxSystem, system);
            maxMicrophone = std::max(maxMicrophone, microphone);
        },
        [&](QByteArrayView chunk) { chunks.add(chunk); }));
    // The graph has no microphone yet, and the start still succeeds: the failure is logged and the
    // recording carries on with system audio alone.
    EXPECT_TRUE(
        log.contains(QStringLiteral("Microphone capture failed, continuing with system audio only: Audio "
                                    "capture failed: No microphone capture device available")));

    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
               QStringLiteral("2"), tone, QStringLiteral("synth"), QStringLiteral("4"),
               QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")});
    // The player reads this file, so it has to be complete before playback starts.
    ASSERT_TRUE(sox.waitForFinished());
    QProcess player;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime.folder());
    player.setProcessEnvironment(environment);
    player.start(QStringLiteral("pw-play"),
                 {QStringLiteral("--target"), QStringLiteral("pw_test_sink"), tone});
    ASSERT_TRUE(player.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return player.state() == QProcess::NotRunning; }, 60000));
    const int afterTone = chunks.count();
    // The player ending does not mean its last sound has been recorded. A chunk is 480 samples, or
    // 20 ms at 24 kHz, so 25 more chunks give the tail half a second to arrive.
    ASSERT_TRUE(spinUntil([&] { return chunks.count() >= afterTone + 25; }));
    const auto stopped = runSync(recorder.stopRecording());
    ASSERT_EQ(stopped, file);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Skips the 44-byte WAV header, leaving the samples alone for comparison with the streamed
    // bytes.
    const QByteArray data = f.readAll().mid(44);
    EXPECT_EQ(data, chunks.bytes());
    // 960 bytes are 480 samples of 2 bytes, one chunk; the file must end on a whole one.
    EXPECT_EQ(data.size() % 960, 0);
    const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(data.constData()),
                                           static_cast<size_t>(data.size()) / 2);
    int toneBlocks = 0;
    // Each step covers 2400 samples, 100 ms at 24 kHz. A shorter rest at the end is not looked at.
    for (size_t start = 0; start + 2400 <= samples.size(); start += 2400) {
        const auto block = samples.subspan(start, 2400);
        // The loudness condition drops near-silent blocks, where the share of one frequency would
        // say little. The remaining blocks count when 440 Hz makes up more than half.
        toneBlocks +=
            corvel::test::rms(block) > 100 && corvel::test::goertzelShare(block, 440, 24000) > 0.5 ? 1 : 0;
    }
    // Twenty blocks of 100 ms are half of the 4-second tone, which leaves room for delays at
    // either end.
    EXPECT_GE(toneBlocks, 20) << "at least 2 s of the tone";
    EXPECT_GT(maxSystem, 0.2F);
    EXPECT_EQ(maxMicrophone, 0.0F);
    // The recording has already been stopped, so a second stop must throw rather than return the
    // file again.
    EXPECT_THROW(runSync(recorder.stopRecording()), ScreenCaptureRecorderError);
}

TEST(ScreenCaptureRecorder, NoPipeWireMeansNoPermissionAndNoFile) {
    const QByteArray saved = qgetenv("PIPEWIRE_RUNTIME_DIR");
    qputenv("PIPEWIRE_RUNTIME_DIR", "/nonexistent/corvel-pipewire");
    corvel::test::LogCapture log;
    corvel::SystemClock clock;
    ScreenCaptureRecorder recorder(clock);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("none.wav"));
    try {
        runSync(recorder.startRecording(
            file, true, 24000, [](float, float) {}, [](QByteArrayView) {}));
        // A non-fatal failure, so the code below still restores the environment for the tests that
        // follow.
        ADD_FAILURE() << "started without PipeWire";
    } catch (const ScreenCaptureRecorderError& error) {
        EXPECT_EQ(error.kind(), ScreenCaptureRecorderError::Kind::screenRecordingPermissionDenied);
    }
    if (saved.isEmpty()) {
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    } else {
        qputenv("PIPEWIRE_RUNTIME_DIR", saved);
    }
    // The start must fail before it creates the file, so that a refusal leaves nothing on disk.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(log.matching(QStringLiteral("Screen recording permission check failed: ")).size(), 1);
}

TEST(ScreenCaptureRecorder, RecordsOutputAndMicrophoneTonesAndMutesTheMicrophone) {
    const PipeWireRuntime runtime;
    ASSERT_FALSE(runtime.folder().isEmpty()) << "the test services' PipeWire is not running";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime.folder());
    // A microphone for the test: whatever is played into "pw_mic_feed" comes out of "pw_test_mic".
    QProcess loopback;
    loopback.setProcessEnvironment(environment);
    loopback.start(
        QStringLiteral("pw-loopback"),
        {QStringLiteral("--capture-props=media.class=Audio/Sink node.name=pw_mic_feed audio.position=[MONO]"),
         QStringLiteral(
             "--playback-props=media.class=Audio/Source node.name=pw_test_mic audio.position=[MONO]")});
    ASSERT_TRUE(loopback.waitForStarted());
    // Opens a new connection at each poll and reads the node list afresh. A failed connect counts
    // as not yet ready, so the wait goes on.
    const auto hasSource = [] {
        int status = 0;
        const auto connection = corvel::PipeWireConnection::connect(&status);
        if (!connection) {
            return false;
        }
        const auto nodes = connection->audioNodes();
        return std::any_of(nodes.begin(), nodes.end(), [](const PipeWireNode& node) {
            return node.mediaClass == QLatin1String("Audio/Source");
        });
    };
    // The source has to be visible before recording starts; otherwise the recorder would find no
    // microphone and go on with system audio only, as in the earlier test.
    ASSERT_TRUE(spinUntil(hasSource, 20000));

    corvel::test::LogCapture log;
    corvel::SystemClock clock;
    ScreenCaptureRecorder recorder(clock);
    Chunks chunks;
    std::mutex levelMutex;
    int microphoneChunks = 0;
    float lastMicrophone = 0;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw-mic.wav"));
    runSync(recorder.startRecording(
        file, true, 24000,
        [&](float, float microphone) {
            const std::lock_guard lock(levelMutex);
            // Counts only reports with sound from the microphone, so the silence before playback
            // does not bring the mute forward.
            microphoneChunks += microphone > 0 ? 1 : 0;
            lastMicrophone = microphone;
        },
        [&](QByteArrayView chunk) { chunks.add(chunk); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Microphone capture started")));

    const auto makeTone = [&](const QString& name, int frequency, int channels) {
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                   QString::number(channels), dir.filePath(name), QStringLiteral("synth"),
                   QStringLiteral("6"), QStringLiteral("sine"), QString::number(frequency),
                   QStringLiteral("vol"), QStringLiteral("0.5")});
        // `EXPECT_TRUE` rather than `ASSERT_TRUE`, because the fatal form needs a function
        // returning void and this lambda returns the path.
        EXPECT_TRUE(sox.waitForFinished());
        return dir.filePath(name);
    };
    // The two sides get different pitches, so each can be found by itself in the mixed recording.
    const QString systemTone = makeTone(QStringLiteral("440.wav"), 440, 2);
    const QString microphoneTone = makeTone(QStringLiteral("880.wav"), 880, 1);
    QProcess systemPlayer;
    QProcess microphonePlayer;
    systemPlayer.setProcessEnvironment(environment);
    microphonePlayer.setProcessEnvironment(environment);
    systemPlayer.start(QStringLiteral("pw-play"),
                       {QStringLiteral("--target"), QStringLiteral("pw_test_sink"), systemTone});
    microphonePlayer.start(QStringLiteral("pw-play"),
                           {QStringLiteral("--target"), QStringLiteral("pw_mic_feed"), microphoneTone});
    // Enough microphone sound must be recorded before the mute, or the first part of the file
    // would have no 880 Hz to find.
    ASSERT_TRUE(spinUntil(
        [&] {
            const std::lock_guard lock(levelMutex);
            return microphoneChunks >= 100;
        },
        30000));
    recorder.setSourceMuted(true, corvel::RecordingAudioSource::microphone);
    // Read right after muting; a chunk being mixed at that moment may fall on either side of the
    // mute.
    const int mutedAt = chunks.count();
    ASSERT_TRUE(spinUntil([&] { return systemPlayer.state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(spinUntil([&] { return microphonePlayer.state() == QProcess::NotRunning; }, 60000));
    // Fifty more chunks of 20 ms give one second of muted recording after both players have ended.
    ASSERT_TRUE(spinUntil([&] { return chunks.count() >= mutedAt + 50; }));
    runSync(recorder.stopRecording());
    // Ended only after the recorder has stopped, so the microphone source exists for the whole
    // recording.
    loopback.terminate();
    loopback.waitForFinished();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll().mid(44);
    EXPECT_EQ(data, chunks.bytes());
    const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(data.constData()),
                                           static_cast<size_t>(data.size()) / 2);
    // Counts the 100 ms blocks of `part` that are loud enough and in which `frequency` has at
    // least the given share.
    const auto blocksWith = [](std::span<const int16_t> part, double frequency, double share) {
        int count = 0;
        for (size_t start = 0; start + 2400 <= part.size(); start += 2400) {
            const auto block = part.subspan(start, 2400);
            count += corvel::test::rms(block) > 100 &&
                     corvel::test::goertzelShare(block, frequency, 24000) >= share;
        }
        return count;
    };
    // Skips the one chunk that may straddle the mute. With `mutedAt` 150, the part before ends at
    // sample 72000 and the part after starts at 72480.
    const size_t muteSample = static_cast<size_t>(mutedAt + 1) * 480;
    // A share of 0.2 is enough here because both tones sound together in much of the recording and
    // divide the energy between them.
    EXPECT_GE(blocksWith(samples, 440, 0.2), 20);
    EXPECT_GE(blocksWith(samples.first(static_cast<size_t>(mutedAt) * 480), 880, 0.2), 15);
    // The limit is lower than before the mute, so even a faint remainder of the microphone tone in
    // a loud block would be counted.
    EXPECT_EQ(blocksWith(samples.subspan(muteSample), 880, 0.05), 0);
    const std::lock_guard lock(levelMutex);
    // The last level reported must be zero too, so muting silences the meter as well as the
    // recorded samples.
    EXPECT_EQ(lastMicrophone, 0.0F);
}
