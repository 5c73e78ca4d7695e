/*
 * Runs CoreAudioTapRecorder against live PulseAudio servers and checks the WAV file, the
 * callbacks, the log, the reported health and what is left open afterwards. Received collects
 * levels and chunks under a lock while the test thread waits in spinUntil for a condition, then
 * the file's data is compared with the collected chunks. Content is judged by pitch: sources play
 * sines of known frequency and blocksWithTone counts the blocks that carry one. Recorders share
 * the fixture's tap registry, so its tap count shows whether one cleaned up. Tests about retries
 * and pending starts freeze time with a ManualClock.
 */
#include "audio/CoreAudioTapRecorder.h"
#include "audio/LocalRecordingPCMReader.h"
#include "audio/PulseTestServer.h"
#include "audio/ToneAnalysis.h"
#include "audio/WavFileWriter.h"
#include "foundation/SystemClock.h"
#include "support/Coro.h"
#include "support/HeldMicrophoneAttempt.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/PrivatePulseServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using corvel::CaptureTapRegistry;
using corvel::CoreAudioTapRecorder;
using corvel::RecordingAudioSource;
using corvel::TapRecorderError;
using corvel::test::PulseTestServer;
using corvel::test::runSync;
using corvel::test::spinUntil;

namespace {

// What the recorder hands its owner, collected from the mix thread.
class Received {
public:
    // The returned lambda holds a raw pointer to this object, so the object has to be alive
    // whenever the recorder calls it. The same goes for chunkCallback.
    corvel::AudioRecorder::LevelCallback levelCallback() {
        return [this](float system, float microphone) {
            const std::lock_guard lock(mutex_);
            // Peaks are kept because a test looks only after the sound has passed; the latest
            // microphone level is kept beside them to show that a mute took effect.
            maxSystem_ = std::max(maxSystem_, system);
            maxMicrophone_ = std::max(maxMicrophone_, microphone);
            lastMicrophone_ = microphone;
            // Counts reports in which the microphone was audible, so a silent or muted microphone
            // does not advance it. Tests can wait for real microphone content this way instead of
            // for elapsed time.
            microphoneChunks_ += microphone > 0.0F ? 1 : 0;
        };
    }
    corvel::AudioRecorder::ChunkCallback chunkCallback() {
        return [this](QByteArrayView chunk) {
            const std::lock_guard lock(mutex_);
            // Size and bytes are recorded under one lock, so a single snapshot never holds a
            // chunk's size without its data. Two separate getter calls can still straddle a new
            // chunk.
            sizes_.push_back(chunk.size());
            bytes_.append(chunk);
        };
    }
    int chunkCount() const {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(sizes_.size());
    }
    // Returns a copy taken under the lock, which stays fixed while the recorder goes on appending.
    QByteArray bytes() const {
        const std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::vector<qsizetype> sizes() const {
        const std::lock_guard lock(mutex_);
        return sizes_;
    }
    float maxSystem() const {
        const std::lock_guard lock(mutex_);
        return maxSystem_;
    }
    float maxMicrophone() const {
        const std::lock_guard lock(mutex_);
        return maxMicrophone_;
    }
    int microphoneChunks() const {
        const std::lock_guard lock(mutex_);
        return microphoneChunks_;
    }
    float lastMicrophone() const {
        const std::lock_guard lock(mutex_);
        return lastMicrophone_;
    }

private:
    mutable std::mutex mutex_;
    QByteArray bytes_;
    std::vector<qsizetype> sizes_;
    float maxSystem_ = 0;
    float maxMicrophone_ = 0;
    float lastMicrophone_ = 0;
    int microphoneChunks_ = 0;
};

// A view, not a copy: the byte array must outlive the span and stay unmodified. Samples are read
// as 16-bit in host byte order, and an odd last byte is dropped by the division.
std::span<const int16_t> samplesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const int16_t*>(bytes.constData()), static_cast<size_t>(bytes.size()) / 2};
}

// Number of 100 ms blocks in which `frequency` carries at least `share` of the energy.
int blocksWithTone(std::span<const int16_t> samples, double frequency, double share) {
    int count = 0;
    // 2400 samples at 24000 Hz are 100 ms. A trailing partial block is not counted: 6000 samples
    // give two blocks and leave 1200 unread.
    for (size_t start = 0; start + 2400 <= samples.size(); start += 2400) {
        const auto block = samples.subspan(start, 2400);
        // The loudness gate comes first, so a near-silent block never counts as carrying a tone,
        // whatever share its few samples would give.
        if (corvel::test::rms(block) > 100.0 &&
            corvel::test::goertzelShare(block, frequency, 24000) >= share) {
            ++count;
        }
    }
    return count;
}

// The record streams of the server PULSE_SERVER names: the index of each and the source it records.
struct RecordStream {
    QString index;
    QString source;
};

std::vector<RecordStream> recordStreams() {
    // Source outputs refer to their source by index, so the names are fetched first and joined
    // below. The two listings are separate snapshots of a live server.
    const auto sources =
        PulseTestServer::run(QStringLiteral("pactl"),
                             {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    const auto outputs =
        PulseTestServer::run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                       QStringLiteral("source-outputs")});
    std::map<QString, QString> sourceNames;
    // A command without a result reads as empty text. Splitting leaves a last line with a single
    // empty column, which the size check skips.
    for (const QByteArray& line : sources.value_or(QByteArray()).split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() >= 2) {
            sourceNames[QString::fromUtf8(columns[0])] = QString::fromUtf8(columns[1]);
        }
    }
    std::vector<RecordStream> streams;
    for (const QByteArray& line : outputs.value_or(QByteArray()).split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() >= 2) {
            // Column 0 is the stream's own index and column 1 the index of its source. A source
            // absent from the first listing yields an empty name, so the stream is still counted.
            streams.push_back({QString::fromUtf8(columns[0]), sourceNames[QString::fromUtf8(columns[1])]});
        }
    }
    return streams;
}

// Each test gets a fresh fixture, and so its own temporary folder and an empty tap registry. The
// registry is held by shared pointer because recorders hold on to it too and a test may outlive
// its recorder.
class CoreAudioTapRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing server is
        // reported once here and not as a string of timeouts.
        ASSERT_TRUE(PulseTestServer::isRunning()) << "the test services' PulseAudio is not running";
        ASSERT_TRUE(dir_.isValid());
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QByteArray fileBytes(const QString& file) const {
        QFile f(file);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. On failure the caller gets empty bytes and its own checks
        // fail as well.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // Plays a 440 Hz tone of `seconds` into the test sink; the process ends when it has played.
    std::unique_ptr<QProcess> playTone(double seconds) {
        const QString tone = path(QStringLiteral("tone.wav"));
        // The tone is rendered to a file before the player starts, because paplay needs a finished
        // WAV to read.
        EXPECT_TRUE(PulseTestServer::run(
            QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
             QStringLiteral("2"), tone, QStringLiteral("synth"), QString::number(seconds),
             QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")}));
        // The caller must keep the returned process: destroying a QProcess that is still running
        // kills it and would cut the tone short.
        auto player = std::make_unique<QProcess>();
        player->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=50"), QStringLiteral("-d"),
                                                 QStringLiteral("test_sink"), tone});
        EXPECT_TRUE(player->waitForStarted());
        return player;
    }

    QTemporaryDir dir_;
    corvel::SystemClock clock_;
    std::shared_ptr<CaptureTapRegistry> taps_ = std::make_shared<CaptureTapRegistry>();
};

} // namespace

// Covers the ordinary recording from start to stop with both sources. The two tones, 440 Hz from
// the system and 880 Hz from the microphone, can be told apart in the single mixed channel, which
// lets the test prove that muting removes one and keeps the other.
TEST_F(CoreAudioTapRecorderTest, RecordsSystemToneAndMicrophoneToneIntoWholeChunks) {
    PulseTestServer::SineMicrophone microphone(QStringLiteral("corvel_test_mic"), 880);
    ASSERT_TRUE(microphone.isLoaded());
    corvel::test::LogCapture log;
    CoreAudioTapRecorder recorder(taps_, clock_);
    Received received;
    const QString file = path(QStringLiteral("meeting.wav"));

    // At 24000 Hz, mono, 16 bits, the 960-byte chunks checked below hold 480 samples, or 20 ms.
    // The chunk counts in these tests convert to time at that rate.
    runSync(recorder.startRecording(file, true, 24000, received.levelCallback(), received.chunkCallback()));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.captureHealth(), (corvel::CaptureHealth{true, true, true}));

    auto player = playTone(6.0);
    // Mute the microphone once 2 s of it reached the file: by content, not by the clock, since
    // the sine source delivers in bursts of its own.
    ASSERT_TRUE(spinUntil([&] { return received.microphoneChunks() >= 125; }, 30000));
    recorder.setSourceMuted(true, RecordingAudioSource::microphone);
    // Read after the mute call, so chunks from this count on were handed over after it. The one
    // being mixed at that moment may still carry the microphone, which the margin in muteSample
    // allows for.
    const int mutedAtChunk = received.chunkCount();
    ASSERT_TRUE(spinUntil([&] { return player->state() == QProcess::NotRunning; }, 60000));
    // 100 chunks are 2 s of audio after the mute. Without them the later check for no microphone
    // tone could pass on next to no audio, and the subspan could start past the end.
    ASSERT_TRUE(spinUntil([&] { return received.chunkCount() >= mutedAtChunk + 100; }, 30000));

    const auto stopped = runSync(recorder.stopRecording());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(*stopped, file);
    EXPECT_FALSE(recorder.isRecording());

    const QByteArray bytes = fileBytes(file);
    // The header is parsed with the project's own reader, which needs only the first bytes of the
    // file, and must place the samples right behind a 44-byte header.
    const auto dataStart = corvel::LocalRecordingPCMReader::dataStart(
        std::span(reinterpret_cast<const unsigned char*>(bytes.constData()), 64), 24000, 1);
    ASSERT_EQ(dataStart, 44);
    const QByteArray data = bytes.mid(44);
    uint32_t declared = 0;
    // In a 44-byte WAV header the last four bytes, at offset 40, hold the size of the data.
    // Copying them avoids a misaligned read, and the value must match what really follows the
    // header.
    std::memcpy(&declared, bytes.constData() + 40, 4);
    EXPECT_EQ(declared, static_cast<uint32_t>(data.size()));
    EXPECT_EQ(data.size() % 960, 0);
    for (const qsizetype size : received.sizes()) {
        ASSERT_EQ(size, 960);
    }
    EXPECT_EQ(received.bytes(), data) << "the chunks handed out are the file's data";
    // A mono 16-bit frame is two bytes, so 100 chunks or 96000 bytes have to be reported as 48000
    // frames.
    EXPECT_EQ(recorder.writtenFrameCount(), data.size() / 2);

    const auto samples = samplesOf(data);
    // With mutedAtChunk at 200, the part before the mute is samples 0 to 95999 and the part after
    // starts at 96480. Chunk 200 itself belongs to neither.
    const size_t muteSample = static_cast<size_t>(mutedAtChunk + 1) * 480;
    const auto beforeMute = samples.first(static_cast<size_t>(mutedAtChunk) * 480);
    const auto afterMute = samples.subspan(muteSample);
    // A share of 0.2 leaves room for the other tone in the same block. The check after the mute
    // uses the stricter 0.05, so that even a faint remainder of the microphone would count.
    EXPECT_GE(blocksWithTone(samples, 440, 0.2), 20) << "at least 2 s of the system tone";
    EXPECT_GE(blocksWithTone(beforeMute, 880, 0.2), 15) << "at least 1.5 s of the microphone tone";
    EXPECT_EQ(blocksWithTone(afterMute, 880, 0.05), 0) << "no microphone after the mute";
    EXPECT_GT(received.maxSystem(), 0.2F);
    EXPECT_GT(received.maxMicrophone(), 0.05F);
    // Exactly zero and not merely quiet: a muted microphone is reported as no level at all.
    EXPECT_EQ(received.lastMicrophone(), 0.0F);
    EXPECT_TRUE(log.contains(QStringLiteral("CoreAudioTapRecorder: microphone capture started")));
    EXPECT_TRUE(log.contains(QStringLiteral("CoreAudioTapRecorder: recording started")));
    EXPECT_EQ(PulseTestServer::recordStreamCount(), 0);
    EXPECT_EQ(taps_->tapCount(), 0U) << "a tap nobody took over is destroyed at stop";

    // The file is a plain WAV for standard tools.
    const auto info = PulseTestServer::run(QStringLiteral("soxi"), {file});
    // soxi reads the header independently of the project's own reader, so an error shared by
    // writer and reader would not go unnoticed.
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->contains("Sample Rate    : 24000"));
    EXPECT_TRUE(info->contains("Channels       : 1"));
}

// Follows one microphone through loss, a failed restart and recovery while the system stream goes
// on. The file must grow throughout, with silence standing in for the missing microphone.
TEST_F(CoreAudioTapRecorderTest, LosingTheMicrophoneRestartsItAndTheFileKeepsGrowing) {
    auto microphone =
        std::make_unique<PulseTestServer::SineMicrophone>(QStringLiteral("corvel_test_mic2"), 880);
    ASSERT_TRUE(microphone->isLoaded());
    corvel::test::LogCapture log;
    CoreAudioTapRecorder recorder(taps_, clock_);
    std::vector<corvel::CaptureProblem> problems;
    // Unlike Received, this vector has no lock, so the test relies on the handler running on the
    // thread that spins and reads it.
    recorder.setProblemHandler([&](const corvel::CaptureProblem& problem) { problems.push_back(problem); });
    Received received;
    const QString file = path(QStringLiteral("restart.wav"));
    runSync(recorder.startRecording(file, true, 24000, received.levelCallback(), received.chunkCallback()));
    // Half a second of recording, 25 chunks of 20 ms, so that the loss hits a running capture and
    // not one still settling.
    ASSERT_TRUE(spinUntil([&] { return received.chunkCount() >= 25; }));

    microphone->unload();
    const int unloadedAt = received.chunkCount();
    ASSERT_TRUE(spinUntil([&] {
        return log.contains(QStringLiteral("CoreAudioTapRecorder: mic engine config changed — restarting"));
    }));
    // With no microphone left (the default source is a monitor now) the restart gives up.
    const QString failedLine = QStringLiteral("CoreAudioTapRecorder: mic restart failed: ") +
                               TapRecorderError(TapRecorderError::Kind::micDeviceUnavailable).description();
    ASSERT_TRUE(spinUntil([&] { return log.contains(failedLine); }));
    // Ten chunks are 200 ms. The count started right after the unload, so it spans the whole wait
    // for the restart to fail.
    EXPECT_GE(received.chunkCount() - unloadedAt, 10)
        << "silence kept being written while the microphone was gone";
    // One loss gives one report, however many steps the restart went through before it gave up.
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_EQ(problems.front().kind, corvel::CaptureProblem::Kind::microphoneLost);
    EXPECT_FALSE(recorder.captureHealth().microphoneLive);
    EXPECT_TRUE(recorder.captureHealth().systemAudioLive);

    // A microphone that comes back as the default is picked up again.
    PulseTestServer::SineMicrophone again(QStringLiteral("corvel_test_mic3"), 660);
    ASSERT_TRUE(spinUntil([&] {
        return log.contains(QStringLiteral("CoreAudioTapRecorder: mic engine restarted after device change"));
    }));
    EXPECT_TRUE(recorder.captureHealth().microphoneLive);

    runSync(recorder.stopRecording());
    const QByteArray data = fileBytes(file).mid(44);
    EXPECT_EQ(data, received.bytes());
    // Chunk count and file size must agree exactly: a chunk dropped or cut short during the
    // restarts would break the equality.
    EXPECT_EQ(data.size(), received.chunkCount() * 960);
    EXPECT_EQ(PulseTestServer::recordStreamCount(), 0);
}

// The folder in the path does not exist, so opening the WAV file fails after the tap has been
// made. The log line about the destroyed tap proves that one existed and was undone.
TEST_F(CoreAudioTapRecorderTest, FailedStartLeavesNothingBehind) {
    corvel::test::LogCapture log;
    CoreAudioTapRecorder recorder(taps_, clock_);
    Received received;
    const QString file = path(QStringLiteral("missing-folder/meeting.wav"));
    EXPECT_THROW(runSync(recorder.startRecording(file, true, 24000, received.levelCallback(),
                                                 received.chunkCallback())),
                 corvel::WavFileError);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(taps_->tapCount(), 0U);
    // Zero is the ID for no tap, so the recorder must not keep pointing at the destroyed one.
    EXPECT_EQ(recorder.tapID(), 0U);
    EXPECT_EQ(PulseTestServer::recordStreamCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("CoreAudioTapRecorder: process tap destroyed")));
    // Written as try and catch because the kind and text of the error are checked too. FAIL covers
    // a stop that returns normally.
    try {
        runSync(recorder.stopRecording());
        FAIL() << "stop after a failed start";
    } catch (const TapRecorderError& error) {
        EXPECT_EQ(error.kind(), TapRecorderError::Kind::notRecording);
        EXPECT_EQ(error.description(), QStringLiteral("No recording in progress."));
    }
}

// Shows how a tap passes from its owner to the recorder and back. It also checks that a second
// start on a running recorder returns without an error and touches neither the file system nor the
// new callbacks.
TEST_F(CoreAudioTapRecorderTest, WithoutMicrophoneAdoptedTapSurvivesHandOverAndSecondStartIsIgnored) {
    corvel::test::LogCapture log;
    const auto created = taps_->createTap();
    ASSERT_NE(created.tapID, 0U);
    CoreAudioTapRecorder recorder(taps_, clock_);
    // The ID has to be set before the start, which moves it into tapID, clears the adopted slot
    // and logs no creation attempt of its own.
    recorder.setAdoptedTapID(created.tapID);
    Received received;
    const QString file = path(QStringLiteral("system-only.wav"));
    runSync(recorder.startRecording(file, false, 24000, received.levelCallback(), received.chunkCallback()));
    EXPECT_EQ(recorder.adoptedTapID(), 0U);
    EXPECT_EQ(recorder.tapID(), created.tapID);
    EXPECT_TRUE(
        log.contains(QStringLiteral("CoreAudioTapRecorder: adopted probe tap tapID=%1").arg(created.tapID)));
    EXPECT_TRUE(log.matching(QStringLiteral("CoreAudioTapRecorder: tap creation attempt")).isEmpty());

    Received ignored;
    // Microphone setting, rate and path all differ from the running recording, so any effect of
    // this call would show up, first of all as a file named other.wav.
    runSync(recorder.startRecording(path(QStringLiteral("other.wav")), true, 16000, ignored.levelCallback(),
                                    ignored.chunkCallback()));
    EXPECT_TRUE(log.contains(QStringLiteral("CoreAudioTapRecorder: recording already in progress")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("other.wav"))));

    ASSERT_TRUE(spinUntil([&] { return received.chunkCount() >= 10; }));
    // The owner takes the tap over before stopping, so one connection serves the next recording.
    const uint32_t handedBack = recorder.tapID();
    // With the ID at zero the stop has no tap to destroy. It must be read beforehand, since the
    // recorder no longer knows it after this call.
    recorder.setTapID(0);
    runSync(recorder.stopRecording());
    EXPECT_EQ(taps_->tapCount(), 1U);
    EXPECT_TRUE(taps_->connection(handedBack));
    EXPECT_FALSE(log.contains(QStringLiteral("CoreAudioTapRecorder: process tap destroyed")));
    EXPECT_EQ(received.maxMicrophone(), 0.0F);
    EXPECT_EQ(ignored.chunkCount(), 0);
    // The test is the tap's owner again and has to release it. A true result also confirms that it
    // was still registered.
    EXPECT_TRUE(taps_->destroyTap(handedBack));
}

// Points PULSE_SERVER at a socket that does not exist and steps through the retry waits on a
// manual clock, so the backoff is measured exactly and takes no real time.
TEST_F(CoreAudioTapRecorderTest, NoSoundServerFailsAfterThreeAttemptsWithBackoff) {
    corvel::test::LogCapture log;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/corvel-test-socket");
    corvel::ManualClock clock;
    CoreAudioTapRecorder recorder(taps_, clock);
    Received received;
    bool finished = false;
    std::optional<TapRecorderError> failure;
    // The lambda is a coroutine whose captures live in the lambda object, not in the coroutine
    // frame. Both it and the locals it refers to must therefore stay in scope until finished is
    // set.
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await recorder.startRecording(path(QStringLiteral("x.wav")), true, 24000,
                                             received.levelCallback(), received.chunkCallback());
        } catch (const TapRecorderError& error) {
            failure = error;
        }
        finished = true;
    };
    auto task = start();
    // Three attempts have two waits between them. The accepted ranges are 0.3 to 0.4 s for the
    // first and 0.6 to 0.7 s for the second; after the third failure the error is thrown without
    // another wait.
    for (int wait = 0; wait < 2; ++wait) {
        ASSERT_TRUE(spinUntil([&] { return clock.sleeperCount() == 1; }));
        const double delay = clock.nextDeadline();
        EXPECT_GE(delay, 0.3 * (wait + 1));
        EXPECT_LE(delay, 0.3 * (wait + 1) + 0.1);
        clock.advance(delay);
    }
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    qputenv("PULSE_SERVER", saved);
    // qgetenv gives empty bytes for an unset variable, so an empty saved value is turned back into
    // an unset one; later tests in this process read the same environment.
    if (saved.isEmpty()) {
        qunsetenv("PULSE_SERVER");
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), TapRecorderError::Kind::tapCreationFailed);
    EXPECT_NE(failure->status(), 0);
    EXPECT_EQ(log.matching(QStringLiteral("CoreAudioTapRecorder: tap creation attempt=")).size(), 3);
    EXPECT_EQ(log.matching(QStringLiteral("CoreAudioTapRecorder: Retrying tap creation in ")).size(), 2);
    // The ending is 13 characters long, so this compares just the counter of the last retry
    // announced.
    EXPECT_EQ(
        log.matching(QStringLiteral("CoreAudioTapRecorder: Retrying tap creation in ")).back().right(13),
        QStringLiteral("(attempt 2/3)"));
    EXPECT_TRUE(std::holds_alternative<corvel::TapHealth::Recovering>(recorder.tapHealth().state()));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.wav"))));
}

// Stops the recorder while a microphone restart is asleep. The manual clock holds the restart
// there, because its wait cannot run out until the test advances time.
TEST_F(CoreAudioTapRecorderTest, StopDuringAMicrophoneRestartLeavesNoStreamOpen) {
    auto microphone =
        std::make_unique<PulseTestServer::SineMicrophone>(QStringLiteral("corvel_test_mic4"), 880);
    ASSERT_TRUE(microphone->isLoaded());
    corvel::test::LogCapture log;
    corvel::ManualClock clock;
    CoreAudioTapRecorder recorder(taps_, clock);
    Received received;
    runSync(recorder.startRecording(path(QStringLiteral("stop.wav")), true, 24000, received.levelCallback(),
                                    received.chunkCallback()));
    // A new default microphone: the restart waits its 300 ms on the manual clock.
    PulseTestServer::SineMicrophone replacement(QStringLiteral("corvel_test_mic5"), 660);
    // One sleeper means the restart has reached its wait, so the stop below is sure to meet it
    // halfway.
    ASSERT_TRUE(spinUntil([&] { return clock.sleeperCount() == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("CoreAudioTapRecorder: mic engine config changed — restarting")));

    // Time stands still here, so a stop that merely waited for the sleep to run out would never
    // return. It has to end the wait itself.
    runSync(recorder.stopRecording());
    // The stop waited for the restart, whose wait it ended: nothing is left to wake.
    EXPECT_EQ(clock.sleeperCount(), 0);
    // Moves well past the 300 ms. A restart that had survived the stop would now open a stream and
    // log its success, which the next checks rule out.
    clock.advance(1.0);
    EXPECT_TRUE(spinUntil([] { return PulseTestServer::recordStreamCount() == 0; }));
    EXPECT_FALSE(
        log.contains(QStringLiteral("CoreAudioTapRecorder: mic engine restarted after device change")));
    EXPECT_FALSE(recorder.captureHealth().microphoneLive);
}

// Cancels a start at a late point, with the tap made, the file created and the system stream open,
// so that the rollback has something of each to undo.
TEST_F(CoreAudioTapRecorderTest, StartCancelledAfterTheFileWasCreatedRollsBackEverything) {
    corvel::ManualClock clock;
    CoreAudioTapRecorder recorder(taps_, clock);
    Received received;
    const QString file = path(QStringLiteral("cancelled.wav"));
    corvel::CancellationSource cancel;
    bool cancelled = false;
    bool finished = false;
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await recorder.startRecording(file, true, 24000, received.levelCallback(),
                                             received.chunkCallback(), cancel.token());
        } catch (const corvel::CancellationError&) {
            // Only the cancellation error is caught. Any other error would leave finished unset,
            // and the test would fail at its wait.
            cancelled = true;
        }
        finished = true;
    };
    auto task = start();
    // No microphone on the test server: the start waits between its microphone attempts, by
    // then the file exists and the system stream runs.
    ASSERT_TRUE(spinUntil([&] { return clock.sleeperCount() == 1; }));
    EXPECT_TRUE(QFileInfo::exists(file));
    // The single stream is the system one, as no microphone has been opened yet.
    EXPECT_EQ(PulseTestServer::recordStreamCount(), 1);
    // The clock is not advanced afterwards, so the start can finish only if the cancellation
    // itself wakes it from its wait.
    cancel.cancel();
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(PulseTestServer::recordStreamCount(), 0);
    EXPECT_EQ(taps_->tapCount(), 0U);
    EXPECT_FALSE(recorder.isRecording());
}

// Suspending the sink stops its monitor without removing it, so no device disappears and the
// recorder has to notice the suspended stream itself.
TEST_F(CoreAudioTapRecorderTest, ASuspendedOutputMonitorIsNoticedAndRestarted) {
    corvel::test::LogCapture log;
    CoreAudioTapRecorder recorder(taps_, clock_);
    Received received;
    const QString file = path(QStringLiteral("suspended.wav"));
    runSync(recorder.startRecording(file, false, 24000, received.levelCallback(), received.chunkCallback()));
    ASSERT_TRUE(spinUntil([&] { return received.chunkCount() >= 10; }));
    ASSERT_TRUE(
        PulseTestServer::run(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"),
                                                       QStringLiteral("test_sink"), QStringLiteral("1")}));
    ASSERT_TRUE(spinUntil([&] {
        return log.contains(
            QStringLiteral("CoreAudioTapRecorder: system audio stream suspended — restarting"));
    }));
    // Resumes the sink, so that the restarted stream has a running monitor to record again.
    ASSERT_TRUE(
        PulseTestServer::run(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"),
                                                       QStringLiteral("test_sink"), QStringLiteral("0")}));
    ASSERT_TRUE(spinUntil([&] {
        return !log.matching(
                       QStringLiteral("CoreAudioTapRecorder: system audio restarted after device change"))
                    .isEmpty();
    }));
    EXPECT_TRUE(recorder.captureHealth().systemAudioLive);
    runSync(recorder.stopRecording());
    EXPECT_EQ(fileBytes(file).mid(44), received.bytes());
    EXPECT_EQ(PulseTestServer::recordStreamCount(), 0);
}

// Takes the whole sound server away in mid-recording and brings it back with different tones. Two
// things are checked: the same file simply continues, and the audio from the old server ends where
// the new one's begins.
TEST_F(CoreAudioTapRecorderTest, SoundServerRestartReconnectsAndTheMeetingGoesOnInTheSameFile) {
    using Kind = corvel::CaptureProblem::Kind;
    corvel::test::PrivatePulseServer server;
    // Each start plays a sine into the null sink (what the computer plays) and offers a sine source as
    // the default microphone, at tones of its own, so the recording shows which server each stretch
    // came from.
    const auto startWithTones = [&server](int output, int microphone) {
        // The null sink is listed before the sine module that plays into it, since that module
        // needs its target sink to exist.
        return server.start(
            {QStringLiteral("module-null-sink sink_name=private_sink rate=48000 channels=2"),
             QStringLiteral("module-sine sink=private_sink frequency=%1").arg(output),
             QStringLiteral("module-sine-source source_name=private_mic rate=48000 frequency=%1")
                 .arg(microphone)},
            QStringLiteral("private_mic"), QStringLiteral("private_sink"));
    };
    ASSERT_TRUE(startWithTones(440, 880)) << server.daemonLog().toStdString();
    corvel::test::LogCapture log;
    CoreAudioTapRecorder recorder(taps_, clock_);
    std::vector<Kind> problems;
    recorder.setProblemHandler(
        [&](const corvel::CaptureProblem& problem) { problems.push_back(problem.kind); });
    Received received;
    // Both tones of the running server in at least a second of what was recorded since `chunk`.
    const auto heardFrom = [&](int chunk, double output, double microphone) {
        // A chunk number becomes a byte offset: chunk 100 starts at byte 96000, 2 s into the
        // recording. Ten blocks of 100 ms make the required second, counted for each tone on its
        // own.
        const QByteArray bytes = received.bytes().mid(static_cast<qsizetype>(chunk) * 960);
        return blocksWithTone(samplesOf(bytes), output, 0.2) >= 10 &&
               blocksWithTone(samplesOf(bytes), microphone, 0.2) >= 10;
    };
    const QString file = path(QStringLiteral("restart.wav"));
    runSync(recorder.startRecording(file, true, 24000, received.levelCallback(), received.chunkCallback()));
    ASSERT_EQ(recorder.captureHealth(), (corvel::CaptureHealth{true, true, true}));
    ASSERT_TRUE(spinUntil([&] { return heardFrom(0, 440, 880); }, 60000));

    server.stop();
    ASSERT_TRUE(spinUntil([&] { return !problems.empty(); }, 60000));
    EXPECT_EQ(problems.front(), Kind::soundServerLost);
    EXPECT_EQ(recorder.captureHealth(), (corvel::CaptureHealth{true, false, false})) << "the gap shows";
    // Counted from after the loss was reported, so the 25 further chunks, half a second, were
    // handed over during the outage.
    const int lostAt = received.chunkCount();
    ASSERT_TRUE(spinUntil([&] { return received.chunkCount() >= lostAt + 25; }, 60000))
        << "silence is written while the server is away";

    // The server comes back with other tones: what follows in the file is the new server's.
    ASSERT_TRUE(startWithTones(660, 1320)) << server.daemonLog().toStdString();
    ASSERT_TRUE(spinUntil([&] { return problems.size() >= 2; }, 60000));
    // Exactly one loss and one return, in that order, although two streams were affected by each.
    EXPECT_EQ(problems, (std::vector<Kind>{Kind::soundServerLost, Kind::soundServerBack}));
    EXPECT_EQ(recorder.captureHealth(), (corvel::CaptureHealth{true, true, true}));
    // Marks the point from which the new tones are looked for, both in the live check below and in
    // the finished file.
    const int backAt = received.chunkCount();
    ASSERT_TRUE(spinUntil([&] { return heardFrom(backAt, 660, 1320); }, 60000))
        << "both streams reopened on the new server's defaults";

    const auto stopped = runSync(recorder.stopRecording());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(*stopped, file);
    const QByteArray data = fileBytes(file).mid(44);
    EXPECT_EQ(data, received.bytes()) << "one file, every chunk in it";
    // What the old server delivered may still be on its way when the new one starts (the mix
    // catches up with a burst at its own pace), but never after the new server's audio.
    const auto from = [](std::span<const int16_t> samples, double frequency) {
        // Drops 100 ms blocks until one carries the tone. If none did, less than a block would
        // remain and the checks below would pass on nothing; the earlier wait for both new tones
        // excludes that.
        while (samples.size() >= 2400 && blocksWithTone(samples.first(2400), frequency, 0.2) == 0) {
            samples = samples.subspan(2400);
        }
        return samples;
    };
    // The cut is at the same sample where heardFrom began, so the blocks line up with those in
    // which the new tones were already found. With backAt at 300 that is sample 144000.
    const auto after = samplesOf(data).subspan(static_cast<size_t>(backAt) * 480);
    // One block may straddle the moment the new server's tone begins, while the last of the old one drains.
    EXPECT_LE(blocksWithTone(from(after, 660), 440, 0.05), 1);
    EXPECT_LE(blocksWithTone(from(after, 1320), 880, 0.05), 1);
    EXPECT_EQ(taps_->tapCount(), 0U) << "neither the dead tap nor the new one is left";
    EXPECT_TRUE(
        log.contains(QStringLiteral("CoreAudioTapRecorder: sound server connection lost — reconnecting")));
}

// Destroys the recorder while its start is suspended. The start must still finish, with a
// cancellation error although no token was passed, and take back its file and streams.
TEST_F(CoreAudioTapRecorderTest, ReleasingTheRecorderWhileItsStartWaitsEndsTheStartCleanly) {
    corvel::ManualClock clock;
    // Held by pointer so that it can be destroyed in mid-test. The coroutine uses it for the call
    // alone and does not touch it after the wait.
    auto recorder = std::make_unique<CoreAudioTapRecorder>(taps_, clock);
    Received received;
    const QString file = path(QStringLiteral("released.wav"));
    bool cancelled = false;
    bool finished = false;
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await recorder->startRecording(file, true, 24000, received.levelCallback(),
                                              received.chunkCallback());
        } catch (const corvel::CancellationError&) {
            cancelled = true;
        }
        finished = true;
    };
    auto task = start();
    // No microphone on the test server: the start waits between its microphone attempts.
    ASSERT_TRUE(spinUntil([&] { return clock.sleeperCount() == 1; }));
    // Saved now because the recorder cannot be asked once it is gone, and the tap has to be
    // released through the registry at the end.
    const uint32_t tap = recorder->tapID();
    recorder.reset();
    // Passes the time of the interrupted wait, so a sleeper left behind would wake here and act on
    // a recorder that no longer exists.
    clock.advance(1.0);
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(spinUntil([] { return PulseTestServer::recordStreamCount() == 0; }));
    // A recorder let go without a stop leaves its tap to the registry's owner.
    EXPECT_TRUE(taps_->destroyTap(tap));
}

TEST_F(CoreAudioTapRecorderTest, OverlappingMicrophoneRestartsEndWithLivenessMatchingTheOpenStream) {
    // A first restart (the default microphone changed) has opened its stream and is held on the
    // recorder's worker when a second one begins (that stream moved, or every microphone went): the
    // second owns the microphone, so whatever the first opened goes, and "microphone live" ends as
    // the second's outcome.
    struct Case {
        const char* name;
        bool microphoneLeft;
    };
    for (const Case& overlap :
         {Case{"stream moved, a microphone remains", true}, Case{"every microphone gone", false}}) {
        SCOPED_TRACE(overlap.name);
        // Each case gets a server of its own, since one of them unloads the microphones.
        corvel::test::PrivatePulseServer server;
        ASSERT_TRUE(
            server.start({QStringLiteral("module-null-sink sink_name=private_sink rate=48000 channels=2"),
                          QStringLiteral("module-sine-source source_name=mic_a rate=48000 frequency=880"),
                          QStringLiteral("module-sine-source source_name=mic_b rate=48000 frequency=660")},
                         QStringLiteral("mic_a"), QStringLiteral("private_sink")))
            << server.daemonLog().toStdString();
        corvel::test::LogCapture log;
        // Declared before the recorder, which receives its address, so that it is destroyed after
        // it.
        corvel::test::HeldMicrophoneAttempt attempts;
        CoreAudioTapRecorder recorder(taps_, clock_, &attempts);
        // A failed assertion must not leave the recorder's worker held while the recorder ends.
        const auto releaseAttempts = qScopeGuard([&attempts] { attempts.release(); });
        std::vector<corvel::CaptureProblem::Kind> problems;
        recorder.setProblemHandler(
            [&](const corvel::CaptureProblem& problem) { problems.push_back(problem.kind); });
        Received received;
        runSync(recorder.startRecording(path(QStringLiteral("overlap.wav")), true, 24000,
                                        received.levelCallback(), received.chunkCallback()));
        ASSERT_EQ(recorder.captureHealth(), (corvel::CaptureHealth{true, true, true}));
        // Set only once the recording runs. Held any earlier, the microphone attempt of the start
        // itself would be caught.
        attempts.hold();

        ASSERT_TRUE(server.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic_b")}));
        ASSERT_TRUE(spinUntil([&] { return attempts.entered(); }));
        const auto held = recordStreams();
        // The index of the stream on mic_b is needed to move exactly that one. Finding it also
        // proves that the held restart got as far as opening its stream.
        const auto first = std::find_if(held.begin(), held.end(),
                                        [](const RecordStream& stream) { return stream.source == u"mic_b"; });
        ASSERT_NE(first, held.end()) << "the held restart has opened its stream";
        EXPECT_FALSE(recorder.captureHealth().microphoneLive) << "not claimed while it is held";

        if (overlap.microphoneLeft) {
            ASSERT_TRUE(
                server.pactl({QStringLiteral("move-source-output"), first->index, QStringLiteral("mic_a")}));
        } else {
            // Unloading by module name removes both sine sources at once. The default is then set
            // to the sink's monitor, which does not count as a microphone.
            ASSERT_TRUE(
                server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")}));
            ASSERT_TRUE(
                server.pactl({QStringLiteral("set-default-source"), QStringLiteral("private_sink.monitor")}));
        }
        const QString restarting =
            QStringLiteral("CoreAudioTapRecorder: mic engine config changed — restarting");
        ASSERT_TRUE(spinUntil([&] { return log.matching(restarting).size() >= 2; }))
            << "the second restart begins while the first is held";
        attempts.release();

        const QString outcome =
            overlap.microphoneLeft
                ? QStringLiteral("CoreAudioTapRecorder: mic engine restarted after device change")
                : QStringLiteral("CoreAudioTapRecorder: mic restart failed: ");
        ASSERT_TRUE(spinUntil([&] { return !log.matching(outcome).isEmpty(); }));
        // A default change read while the worker was held may start a further restart once it is
        // free. Restarts a newer one overtakes end silently, so the newest to begin is the one to
        // answer; and the look-ups queued behind the held attempt run before any later restart can
        // open its stream, so whatever they begin is logged before that restart's outcome.
        const QString restarted =
            QStringLiteral("CoreAudioTapRecorder: mic engine restarted after device change");
        const QString failed = QStringLiteral("CoreAudioTapRecorder: mic restart failed: ");
        const auto newestRestartAnswered = [&] {
            qsizetype begun = -1;
            qsizetype answered = -1;
            const QStringList lines = log.messages();
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(restarting)) {
                    begun = i;
                } else if (lines.at(i).startsWith(restarted) || lines.at(i).startsWith(failed)) {
                    answered = i;
                }
            }
            return answered > begun;
        };
        ASSERT_TRUE(spinUntil(newestRestartAnswered));
        const auto streams = recordStreams();
        EXPECT_EQ(recorder.captureHealth().microphoneLive, overlap.microphoneLeft);
        EXPECT_EQ(streams.size(), overlap.microphoneLeft ? 2U : 1U)
            << "the system stream, and a microphone's if live";
        // Compares the recorder's claim with the server's own list, so a stream left open by the
        // overtaken restart, or a live flag without a stream, fails the test.
        EXPECT_EQ(recorder.captureHealth().microphoneLive,
                  std::any_of(streams.begin(), streams.end(),
                              [](const RecordStream& stream) { return stream.source.startsWith(u"mic_"); }));
        EXPECT_TRUE(recorder.captureHealth().systemAudioLive);
        // Both sides are booleans: a lost microphone must be reported when none is left, and must
        // not be when the restart merely moved to another one.
        EXPECT_EQ(std::count(problems.begin(), problems.end(), corvel::CaptureProblem::Kind::microphoneLost) >
                      0,
                  !overlap.microphoneLeft);

        runSync(recorder.stopRecording());
        EXPECT_TRUE(recordStreams().empty());
        EXPECT_FALSE(recorder.captureHealth().microphoneLive);
    }
}
