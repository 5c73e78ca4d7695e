/*
 * Records real audio from the test PulseAudio through the view model and checks what reaches the
 * WAV file, the live stream, the recording marker and the meeting rows. Two clocks run side by
 * side: the recorders follow the system clock, while work paced by the fixture's manual clock
 * moves only when a test advances it, so the tests feed elapsed real time into that clock. One
 * test goes from start to hand-over; another starts this executable again as a child, kills it in
 * mid-recording and builds a new view model over the folders it left behind.
 */
#include "recording/RecordingViewModelFixture.h"

#include "audio/PulseTestServer.h"
#include "foundation/SystemClock.h"
#include "foundation/Text.h"
#include "recording/WavAudioDuration.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace corvel {
namespace {

// Bytes in front of the samples in a plain PCM WAV file; the size and content checks below count
// from here.
constexpr int kHeaderSize = 44;
// 480 samples of two bytes. At the 48000 bytes per second that the checks below reckon with, 960
// bytes last 20 ms.
constexpr qint64 kChunkBytes = 960;

// The whole road with the app's recorder on the test PulseAudio (a 440 Hz tone into the test sink,
// a sine microphone) and live transcription on the stand-in's realtime route.
class RecordingViewModelRoad : public test::RecordingViewModelFixture {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, so it has to cope with
    // members that were never set.
    void SetUp() override {
        RecordingViewModelFixture::SetUp();
        ASSERT_TRUE(test::PulseTestServer::isRunning()) << "the test services' PulseAudio is not running";
        microphone_ =
            std::make_unique<test::PulseTestServer::SineMicrophone>(QStringLiteral("road_mic"), 220);
        ASSERT_TRUE(microphone_->isLoaded());
    }

    // The player is killed and waited for, since a tone may be longer than its test. The
    // microphone goes last, so that its source still exists while the base fixture is torn down.
    void TearDown() override {
        if (player_) {
            player_->kill();
            player_->waitForFinished();
        }
        RecordingViewModelFixture::TearDown();
        microphone_.reset();
    }

    // The app's recorders; they keep real time on their own threads.
    RecordingController::RecorderFactory realRecorders() {
        return RecordingController::defaultRecorderFactory(taps_, systemClock_);
    }

    // Renders a stereo 48 kHz tone file with sox, then plays it into the test sink in the
    // background. It returns once the player process has started, so `seconds` must cover the
    // whole recording that follows: 12 s for the 8 s run below.
    void playTone(double seconds) {
        const QString tone = folder_.filePath(QStringLiteral("tone.sox.wav"));
        ASSERT_TRUE(test::PulseTestServer::run(
            QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
             QStringLiteral("2"), tone, QStringLiteral("synth"), QString::number(seconds),
             QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")}));
        player_ = std::make_unique<QProcess>();
        player_->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=50"), QStringLiteral("-d"),
                                                  QStringLiteral("test_sink"), tone});
        ASSERT_TRUE(player_->waitForStarted());
    }

    // Keeps the manual clock in step with real time for `seconds`, so paced live sends go out.
    void runInRealTime(double seconds) {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 advanced = 0;
        test::spinUntil(
            [&] {
                const qint64 now = elapsed.elapsed();
                // Advances by the time since the previous poll only, so the steps add up to real
                // time however unevenly the polls come: polls at 10 ms and 25 ms advance 0.010 s
                // and 0.015 s.
                clock_->advance(static_cast<double>(now - advanced) / 1000.0);
                advanced = now;
                return now >= static_cast<qint64>(seconds * 1000);
            },
            static_cast<int>(seconds * 1000) + 60000);
    }

    // The samples without the header; a file no longer than the header gives an empty array.
    static QByteArray wavData(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().mid(kHeaderSize);
    }

    // Root mean square of 16-bit little-endian samples: 3000 and -3000 give 3000, silence gives 0.
    // An odd last byte is ignored, and no samples at all give 0 instead of a division by zero.
    static double rms(const QByteArray& pcm) {
        const qsizetype count = pcm.size() / 2;
        if (count == 0) {
            return 0;
        }
        double sum = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const auto sample = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
            sum += static_cast<double>(sample) * sample;
        }
        return std::sqrt(sum / static_cast<double>(count));
    }

    SystemClock systemClock_;
    std::unique_ptr<test::PulseTestServer::SineMicrophone> microphone_;
    std::unique_ptr<QProcess> player_;
};

// Follows one recording to its hand-over. The order matters: the marker and the row are checked
// while recording, the words arrive between two runs of 4 s, and "finished" is sent by hand only
// after the client's "finish" has arrived.
TEST_F(RecordingViewModelRoad, RecordsStreamsStopsAndHandsTheRecordingOn) {
    signIn();
    makeViewModel(realRecorders());
    route_->answerFinish = false;
    test::LogCapture logs;
    playTone(12.0);
    ASSERT_TRUE(start()) << status_.errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(test::spinUntil([this] { return route_->connectionCount() == 1; }));
    const QUuid meeting = *viewModel().activePendingMeetingID();
    const QString wav =
        QDir(recordingsFolder())
            .filePath(text::uuidText(meeting, text::LetterCase::Lower) + QStringLiteral(".wav"));
    EXPECT_TRUE(QFile::exists(wav));

    // The marker, while recording.
    const QList<ActiveRecordingMarker> markers = markerStore_.markers();
    ASSERT_EQ(markers.size(), 1);
    const ActiveRecordingMarker marker = markers.constFirst();
    EXPECT_EQ(marker.meetingID, meeting);
    EXPECT_EQ(marker.ownerID, kUserID);
    EXPECT_EQ(marker.audioPath, wav);
    EXPECT_EQ(marker.outputDeviceName, QStringLiteral("System Audio"));
    EXPECT_EQ(marker.microphoneDeviceName, QStringLiteral("System Audio"));
    EXPECT_EQ(marker.systemDeviceName, QStringLiteral("ScreenCaptureKit"));
    EXPECT_EQ(marker.audioQuality, AudioQuality::high);
    EXPECT_EQ(marker.plannedTitle, std::nullopt);
    EXPECT_EQ(marker.repairAttempts, 0);
    EXPECT_TRUE(
        QFile::exists(QDir(markerFolder()).filePath(text::uuidText(meeting) + QStringLiteral(".json"))));
    EXPECT_EQ(pendingMeetings_.rows.value(meeting).state, QStringLiteral("recording"));
    // The connection is counted when it opens; its first frame may still be on its way.
    ASSERT_TRUE(test::spinUntil([this] { return !route_->connection().controlFrames.isEmpty(); }));
    const QJsonObject startFrame = route_->connection().controlFrames.constFirst();
    EXPECT_EQ(startFrame.value(QStringLiteral("client_id")).toString(),
              text::uuidText(meeting, text::LetterCase::Lower));

    runInRealTime(4.0);
    const QJsonObject word{{QStringLiteral("text"), QStringLiteral("hello road")},
                           {QStringLiteral("start_time"), 0.5},
                           {QStringLiteral("end_time"), 1.5},
                           {QStringLiteral("is_final"), true}};
    route_->send(
        {{QStringLiteral("type"), QStringLiteral("tokens")}, {QStringLiteral("tokens"), QJsonArray{word}}});
    runInRealTime(4.0);
    EXPECT_EQ(pendingMeetings_.rows.value(meeting).transcript, QStringLiteral("hello road"));
    // The live transcript reaches the assistant's context once the debounce has passed.
    const std::optional<NuvraContextIndex::State> context = contextOf(meeting);
    ASSERT_TRUE(context) << "the live transcript reaches the assistant's context";
    EXPECT_EQ(context->version, pendingMeetings_.rows.value(meeting).transcriptVersion);
    EXPECT_TRUE(context->chunkTexts.join(QLatin1Char(' ')).contains(QStringLiteral("hello road")));

    // The stop runs as a task because it needs this thread to go on: audio still queued is sent at
    // the manual clock's pace, here one 20 ms step for each poll.
    const auto stopping = test::startTask(viewModel().stopRecording());
    ASSERT_TRUE(test::spinUntil(
        [&] {
            clock_->advance(0.02);
            return route_->connection().count(QStringLiteral("finish")) == 1;
        },
        60000));
    route_->send({{QStringLiteral("type"), QStringLiteral("finished")}});
    ASSERT_TRUE(test::spinUntil(
        [&] {
            clock_->advance(0.02);
            return stopping->done();
        },
        60000));

    ASSERT_EQ(finishCalls_.size(), 1);
    const test::FinishCall& call = finishCalls_.constFirst();
    EXPECT_EQ(call.session.finalAudioURL, wav);
    EXPECT_EQ(call.pendingMeetingID, meeting);
    ASSERT_TRUE(call.liveResult.output);
    EXPECT_EQ(call.liveResult.output->transcript, QStringLiteral("hello road"));
    EXPECT_EQ(status_.state(), RecordingState::idle);
    EXPECT_FALSE(status_.isFinalizingRecording());
    EXPECT_EQ(pendingMeetings_.rows.value(meeting).state, QStringLiteral("awaitingServerNote"));
    EXPECT_EQ(pendingMeetings_.selected, meeting);

    const QByteArray data = wavData(wav);
    EXPECT_EQ(data.size() % kChunkBytes, 0) << "whole 20 ms chunks";
    // 288000 bytes are 6 s, which leaves 2 s of the 8 s run for devices and streams to get going.
    EXPECT_GT(data.size(), 6 * 48000) << "most of 8 s";
    // Takes the middle half, away from the start and the end: of 384000 bytes, 192000 from offset
    // 96000. A quarter of a multiple of 960 is even, so the slice starts on a whole sample.
    EXPECT_GT(rms(data.mid(data.size() / 4, data.size() / 2)), 1000.0)
        << "the tone and the microphone are in it";
    EXPECT_EQ(route_->connection().audio, data) << "live transcription got exactly the recorded audio";
    ASSERT_TRUE(
        test::spinUntil([&] { return !logs.matching(QStringLiteral("recording.delivery ")).isEmpty(); }));
    // The spaces on both sides pin the complete field, so a longer number that begins with 0.00
    // does not match.
    EXPECT_TRUE(logs.matching(QStringLiteral("recording.delivery "))
                    .constFirst()
                    .contains(QStringLiteral(" unsent_s=0.00 ")));
    EXPECT_EQ(markerStore_.markers().size(), 1) << "the marker stays for the finalisation";
}

// Not a test of its own: the body of the child process that the test below starts and kills.
TEST_F(RecordingViewModelRoad, RecordsUntilKilled) {
    // Only the parent test sets this variable, so a normal run of the suite skips the body.
    if (!qEnvironmentVariableIsSet(kWorkFolderVariable)) {
        GTEST_SKIP() << "runs only as the recording process of the test below";
    }
    signIn();
    makeViewModel(realRecorders());
    playTone(30.0);
    ASSERT_TRUE(start());
    std::fputs("recording\n", stdout);
    // Standard output is a pipe here and therefore buffered; without the flush the parent would go
    // on waiting for the line.
    std::fflush(stdout);
    // Far longer than the parent needs, yet bounded, so a child that is never killed still ends.
    runInRealTime(600.0);
}

// The child records into this test's own folder and is killed without a chance to close anything.
// The view model made here afterwards must find the marker, and the WAV file must hold nearly all
// that was recorded.
TEST_F(RecordingViewModelRoad, AKilledRecordingIsFoundAgain) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWorkFolderVariable), folder_.path());
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    // Standard error passes through to this process's own, while standard output stays readable
    // for the "recording" line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecordingViewModelRoad.RecordsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer recording;
    bool started = false;
    QDeadlineTimer deadline(120000);
    // Ends on the line, after 120 s or when the child exits, so a child that fails early does not
    // use up the whole deadline.
    while (!started && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        started = child.readAllStandardOutput().contains("recording\n");
    }
    ASSERT_TRUE(started) << "the child did not start recording";
    recording.start();
    QThread::sleep(3);
    child.kill(); // SIGKILL: nothing of the process runs any more
    ASSERT_TRUE(child.waitForFinished(30000));
    // Measured from the arrival of the line, which comes a little after the real start, to the end
    // of the process. The bounds below therefore allow 1 s either way: 3.1 s measured accepts a
    // file of 2.1 s to 4.1 s.
    const double recordedSeconds = static_cast<double>(recording.elapsed()) / 1000.0;

    // The next start of the app, over the same folders.
    signIn();
    makeViewModel();
    ASSERT_TRUE(test::spinUntil([this] { return reconciles_ >= 1; })) << "the launch reconciles";
    const QList<ActiveRecordingMarker> markers = markerStore_.markers();
    ASSERT_EQ(markers.size(), 1);
    const ActiveRecordingMarker& marker = markers.constFirst();
    // The file name alone is enough to get the meeting's id back, and it must agree with the
    // marker.
    EXPECT_EQ(marker.meetingID, RecordingClientID::clientID(QFileInfo(marker.audioPath).completeBaseName()));
    EXPECT_EQ(QFileInfo(marker.audioPath).completeBaseName(),
              text::uuidText(marker.meetingID, text::LetterCase::Lower));
    EXPECT_EQ(marker.ownerID, kUserID);
    EXPECT_EQ(marker.startedAt.time().msec(), 0) << "whole seconds";
    EXPECT_EQ(QFileInfo(marker.audioPath).absolutePath(), QDir(recordingsFolder()).absolutePath());

    const double seconds = WavAudioDuration::seconds(marker.audioPath);
    EXPECT_GE(seconds, recordedSeconds - 1.0) << "at most 1 s is lost to the kill";
    EXPECT_LE(seconds, recordedSeconds + 1.0);
    EXPECT_EQ((QFileInfo(marker.audioPath).size() - kHeaderSize) % 2, 0) << "whole samples";
}

} // namespace
} // namespace corvel
