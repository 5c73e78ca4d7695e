/*
 * Runs the real controller and recorder against a PulseAudio test server, from the first start to
 * a second recording that reuses the first one's tap. A tone played into the test sink drives the
 * level and the duration, which reach the test through the controller while spinUntil() waits.
 * Starts that overlap another start or a running stop have to be refused. The tap registry is
 * shared with the recorder factory, so the test can count taps from outside.
 */
#include "audio/CaptureTapRegistry.h"
#include "audio/PulseTestServer.h"
#include "foundation/FilePaths.h"
#include "foundation/SystemClock.h"
#include "foundation/UserDefaults.h"
#include "recording/RecordingController.h"
#include "recording/RecordingControllerError.h"
#include "support/Coro.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using corvel::AudioQuality;
using corvel::RecordingController;
using corvel::RecordingControllerError;
using corvel::test::PulseTestServer;
using corvel::test::runSync;
using corvel::test::spinUntil;
using corvel::test::startTask;

namespace {

// The controller with the app's recorder factory on the test services' PulseAudio.
class RecordingControllerPulse : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. The controller already exists at this
    // point, as members are built before SetUp(), so the recordings folder has to be looked up
    // later than its construction.
    void SetUp() override {
        ASSERT_TRUE(PulseTestServer::isRunning()) << "the test services' PulseAudio is not running";
        ASSERT_TRUE(folder_.isValid());
        corvel::FilePaths::setCustomRecordingsDirectory(folder_.path(), defaults_);
    }

    // Plays 440 Hz into the test sink for `seconds`.
    std::unique_ptr<QProcess> playTone(double seconds) {
        const QString tone = folder_.filePath(QStringLiteral("tone.sox.wav"));
        // EXPECT rather than ASSERT, because a fatal assertion returns no value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(PulseTestServer::run(
            QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
             QStringLiteral("2"), tone, QStringLiteral("synth"), QString::number(seconds),
             QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")}));
        auto player = std::make_unique<QProcess>();
        player->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=50"), QStringLiteral("-d"),
                                                 QStringLiteral("test_sink"), tone});
        EXPECT_TRUE(player->waitForStarted());
        // The tone is still playing when this returns; the caller owns the process and has to end
        // it.
        return player;
    }

    // Order matters: the controller and its factory are built from the members above them, which
    // are therefore constructed first and destroyed last.
    QTemporaryDir folder_;
    corvel::UserDefaults defaults_;
    corvel::SystemClock clock_;
    std::shared_ptr<corvel::CaptureTapRegistry> taps_ = std::make_shared<corvel::CaptureTapRegistry>();
    RecordingController controller_{defaults_, clock_,
                                    RecordingController::defaultRecorderFactory(taps_, clock_)};
};

} // namespace

TEST_F(RecordingControllerPulse, RecordsTheToneWithCalmLevelsAndHandsTheTapOn) {
    const QString base = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    const QDateTime before = clock_.now();
    const auto starting = startTask(controller_.startRecording(
        AudioQuality::high, 0, base, QStringLiteral("Weekly"), {QStringLiteral("Ana")}));
    // This second start must throw without disturbing the first, which is still expected to
    // deliver its session below.
    EXPECT_THROW(runSync(controller_.startRecording(AudioQuality::high, 0, QStringLiteral("other"), {}, {})),
                 RecordingControllerError)
        << "while the first start awaits its recorder";
    ASSERT_TRUE(spinUntil([&] { return starting->done(); }, 60000));
    ASSERT_TRUE(starting->value) << "the start failed";
    const corvel::RecordingSession session = *starting->value;

    const QString file = QDir(folder_.path()).filePath(base + QStringLiteral(".wav"));
    // The start time cannot be known in advance, so it is taken from the session itself and only
    // bounded from below by the next check.
    EXPECT_EQ(session, corvel::RecordingSession::make(session.startedAt, file, AudioQuality::high,
                                                      QStringLiteral("Weekly"), {QStringLiteral("Ana")}));
    EXPECT_GE(session.startedAt, before);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(controller_.isRecording());

    int levelChanges = 0;
    QObject::connect(&controller_, &RecordingController::soundWaveLevelChanged, [&] { ++levelChanges; });
    QElapsedTimer elapsed;
    elapsed.start();
    auto player = playTone(4.0);
    ASSERT_TRUE(spinUntil([&] { return controller_.soundWaveLevel() > 0.3F; }, 60000))
        << "the tone reaches the level";
    ASSERT_TRUE(spinUntil([&] { return controller_.recordingDuration() > 1.5; }, 60000))
        << "the duration grows";
    const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    // After 2.5 seconds, for example, the limit is 30 + 2 = 32 changes; the 2 leaves room for the
    // truncated fraction and for updates at the edges.
    EXPECT_LE(levelChanges, static_cast<int>(seconds * 12.0) + 2) << "at most 12 updates a second";
    EXPECT_GT(levelChanges, 0);

    // A stop is under way: a start is refused until the recorder has stopped. On a busy machine the
    // recorder's threads can finish before the stop first suspends, and then there is nothing to refuse.
    const auto stopping = startTask(controller_.stopRecording());
    // Nothing waits between startTask() and these two checks, so the controller has to leave the
    // recording state and clear the level before the stop first suspends.
    EXPECT_FALSE(controller_.isRecording());
    EXPECT_EQ(controller_.soundWaveLevel(), 0.0F);
    if (!stopping->done()) {
        EXPECT_THROW(
            runSync(controller_.startRecording(AudioQuality::high, 0, QStringLiteral("other"), {}, {})),
            RecordingControllerError);
    }
    ASSERT_TRUE(spinUntil([&] { return stopping->done(); }, 60000));
    ASSERT_TRUE(stopping->value);
    EXPECT_EQ(stopping->value->session, session);
    // Zero means no tap, as in the first start above. A nonzero one now belongs to the caller, to
    // be passed to another start or destroyed.
    const uint32_t tap = stopping->value->reusedTapID;
    EXPECT_NE(tap, 0U) << "the tap comes back alive";
    EXPECT_EQ(taps_->tapCount(), 1U);
    // The file has to exceed 44 + 48000 = 48044 bytes.
    EXPECT_GT(QFileInfo(file).size(), 44 + 24000 * 2) << "more than a second of audio";

    // The next recording adopts that tap instead of making one.
    const auto next = runSync(
        controller_.startRecording(AudioQuality::compact, tap, QStringLiteral("next"), {}, {}), 60000);
    // A newly made tap beside the adopted one would bring the count to 2.
    EXPECT_EQ(taps_->tapCount(), 1U);
    const auto stoppedAgain = runSync(controller_.stopRecording(), 60000);
    EXPECT_EQ(stoppedAgain.session, next);
    EXPECT_EQ(stoppedAgain.reusedTapID, tap);
    // The second stop hands the tap back once more, so the test has to destroy it; true shows that
    // the registry still knew it.
    EXPECT_TRUE(taps_->destroyTap(tap));
    player->kill();
    // Lets the killed player finish before its QProcess and the folder holding the tone file are
    // destroyed.
    player->waitForFinished();
}
