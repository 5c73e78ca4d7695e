/*
 * Drives the recording controller through starts, stops, level updates and muting, with scripted
 * recorders in place of real audio. The fixture hands one script and one manual clock to both the
 * controller and the recorder factory: a test sets delays or failures in the script, advances the
 * clock to let a pending start or stop go on, then reads the controller's state and what the
 * script noted. Level updates travel through the Qt event queue, so they show after deliver() has
 * run. A delayed start or stop has to be launched with startTask, then released by advancing the
 * clock, and finally awaited with spinUntil.
 */
#include "foundation/FilePaths.h"
#include "foundation/UserDefaults.h"
#include "recording/RecordingController.h"
#include "recording/RecordingControllerError.h"
#include "recording/ScriptedRecorder.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using corvel::AudioQuality;
using corvel::RecordingAudioSource;
using corvel::RecordingController;
using corvel::RecordingControllerError;
using corvel::test::RecorderScript;
using corvel::test::runSync;
using corvel::test::ScriptedRecorder;
using corvel::test::startTask;

namespace {

// The controller over scripted recorders, recording into a temporary folder.
class RecordingControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        clock_.advance(100.0); // uptime as on a running machine
        // The folder is stored in the same defaults the controller is built with, so it has to be
        // set on defaults_ and no other instance for recordings to land in the temporary folder.
        corvel::FilePaths::setCustomRecordingsDirectory(folder_.path(), defaults_);
        controller_ = std::make_unique<RecordingController>(defaults_, clock_,
                                                            ScriptedRecorder::factory(script_, clock_));
    }

    // The fixed name makes the final path predictable: "meeting" ends up as meeting.wav in the
    // temporary folder. The tap ID is passed on to the recorder factory, where the script notes
    // it.
    QCoro::Task<corvel::RecordingSession> start(uint32_t tapID = 0) {
        return controller_->startRecording(AudioQuality::compact, tapID, QStringLiteral("meeting"),
                                           std::nullopt, {});
    }

    // Lets queued level updates reach the controller.
    static void deliver() {
        // Posted events are sent first and the rest of the event loop is then run once. Without
        // this call a test would still read the levels from before the update.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder_;
    corvel::UserDefaults defaults_;
    corvel::ManualClock clock_;
    // Shared by the test and each recorder the factory makes, so its counters and settings outlive
    // a controller and carry over to the next one.
    std::shared_ptr<RecorderScript> script_ = std::make_shared<RecorderScript>();
    // Declared last and so destroyed first, while the defaults, clock and script it was built with
    // still exist.
    std::unique_ptr<RecordingController> controller_;
};

} // namespace

TEST_F(RecordingControllerTest, RefusesASecondStartWhileStartingAndWhileStopping) {
    script_->startDelay = 1.0;
    script_->stopDelay = 1.0;
    // The start is left suspended on the one-second delay, because the manual clock has not moved
    // yet. Tap 7 marks this start apart from the refused ones, which pass 0.
    const auto first = startTask(start(7));
    EXPECT_THROW(runSync(start()), RecordingControllerError) << "while the recorder starts";
    clock_.advance(1.0);
    ASSERT_TRUE(corvel::test::spinUntil([&] { return first->done(); }));
    ASSERT_TRUE(first->value);
    EXPECT_TRUE(controller_->isRecording());

    const auto stopping = startTask(controller_->stopRecording());
    // The flag drops as soon as the stop begins, a second before the recorder is done. A false
    // isRecording() therefore does not mean that a new start is accepted.
    EXPECT_FALSE(controller_->isRecording());
    EXPECT_THROW(runSync(start()), RecordingControllerError) << "while the recorder stops";
    const auto second = runSync(controller_->stopRecording());
    EXPECT_EQ(second.session, std::nullopt) << "a second stop finds nothing to stop";
    clock_.advance(1.0);
    ASSERT_TRUE(corvel::test::spinUntil([&] { return stopping->done(); }));
    // The session goes to the stop that came first, although the second call returned earlier.
    EXPECT_EQ(stopping->value->session, first->value);
    EXPECT_EQ(stopping->value->reusedTapID, 0U) << "only the tap recorder hands a tap back";
    // A single entry shows that the two refused starts never got as far as making a recorder; each
    // would have added a 0.
    EXPECT_EQ(script_->factoryTapIDs, (QList<uint32_t>{7}));

    // Without a delay runSync can finish the start although nobody advances the clock.
    script_->startDelay = 0;
    runSync(start());
    EXPECT_TRUE(controller_->isRecording()) << "idle again after the stop";
}

TEST_F(RecordingControllerTest, ARecorderWhoseStopThrowsStillYieldsTheSession) {
    const auto session = runSync(start());
    EXPECT_EQ(session.finalAudioURL, QDir(folder_.path()).filePath(QStringLiteral("meeting.wav")));
    EXPECT_EQ(script_->startedPath, session.recordURL);
    // Set after the start and left on, so the start that follows the failed stop shows that the
    // controller became idle in spite of the error.
    script_->failStop = true;
    corvel::test::LogCapture log;
    const auto stopped = runSync(controller_->stopRecording());
    EXPECT_EQ(stopped.session, session);
    EXPECT_EQ(log.matching(QStringLiteral("Failed to stop recorder: ")).size(), 1);
    EXPECT_FALSE(controller_->session());
    runSync(start());
    EXPECT_TRUE(controller_->isRecording());
}

// The script's failure comes out as an AppError, and the controller keeps neither a session nor a
// busy state that would refuse the retry.
TEST_F(RecordingControllerTest, AFailedStartLeavesTheControllerIdle) {
    script_->failStart = true;
    EXPECT_THROW(runSync(start()), corvel::AppError);
    EXPECT_FALSE(controller_->isRecording());
    EXPECT_FALSE(controller_->session());
    script_->failStart = false;
    runSync(start());
    EXPECT_TRUE(controller_->isRecording());
}

TEST_F(RecordingControllerTest, IdleStopChangesNothing) {
    const auto stopped = runSync(controller_->stopRecording());
    EXPECT_EQ(stopped.session, std::nullopt);
    EXPECT_EQ(stopped.reusedTapID, 0U);
    // No recorder exists yet, so the stop must return an empty result without calling one.
    EXPECT_EQ(script_->stops, 0);
}

TEST_F(RecordingControllerTest, LevelsAndDurationFollowTheRecorderUntilTheStop) {
    runSync(start());
    clock_.advance(3.0);
    script_->levels(1.0F, 0.5F);
    deliver();
    // The first update after a start shows 0.45 of the raw level: 1.0 becomes 0.45 and 0.5 becomes
    // 0.225.
    EXPECT_FLOAT_EQ(controller_->soundWaveLevel(), 0.45F);
    EXPECT_FLOAT_EQ(controller_->micWaveLevel(), 0.225F);
    EXPECT_DOUBLE_EQ(controller_->recordingDuration(), 3.0);

    // An update made just before the stop arrives after it: refused.
    clock_.advance(1.0);
    script_->levels(1.0F, 1.0F);
    // The stop is launched before deliver(), so the update from the line above is still queued
    // when the stop begins. If it were accepted, the levels would be above 0 again after the
    // reset.
    const auto stopped = startTask(controller_->stopRecording());
    deliver();
    ASSERT_TRUE(corvel::test::spinUntil([&] { return stopped->done(); }));
    EXPECT_EQ(controller_->soundWaveLevel(), 0.0F);
    EXPECT_EQ(controller_->micWaveLevel(), 0.0F);
    EXPECT_EQ(controller_->recordingDuration(), 0.0);
}

TEST_F(RecordingControllerTest, MutingShowsZeroAtOnceAndReachesTheRecorder) {
    runSync(start());
    script_->levels(0.8F, 0.8F);
    deliver();
    ASSERT_GT(controller_->micWaveLevel(), 0.0F);
    controller_->setSourceMuted(true, RecordingAudioSource::microphone);
    // Read without deliver(): muting zeroes the shown level itself and does not wait for the next
    // update.
    EXPECT_EQ(controller_->micWaveLevel(), 0.0F);
    EXPECT_GT(controller_->soundWaveLevel(), 0.0F);
    clock_.advance(1.0);
    script_->levels(0.8F, 0.8F);
    deliver();
    EXPECT_EQ(controller_->micWaveLevel(), 0.0F) << "stays 0 while muted";
    EXPECT_EQ(script_->mutes,
              (QList<std::pair<bool, RecordingAudioSource>>{{true, RecordingAudioSource::microphone}}));

    // A new recording starts with neither source muted.
    runSync(controller_->stopRecording());
    runSync(start());
    script_->levels(0.8F, 0.8F);
    deliver();
    // 0.8 times 0.45 is 0.36, the normal first value, so the mute of the previous recording is
    // gone.
    EXPECT_FLOAT_EQ(controller_->micWaveLevel(), 0.36F);
}

TEST_F(RecordingControllerTest, DestroyedWhileTheRecorderStartsAndStops) {
    script_->startDelay = 1.0;
    const auto starting = startTask(start());
    // The start is suspended on its delay at this point and resumes after its controller has been
    // destroyed.
    controller_.reset();
    clock_.advance(1.0);
    ASSERT_TRUE(corvel::test::spinUntil([&] { return starting->done(); }));
    EXPECT_TRUE(starting->error) << "a start whose controller is gone fails";
    EXPECT_EQ(script_->stops, 1) << "and stops the recorder nobody else holds";

    controller_ =
        std::make_unique<RecordingController>(defaults_, clock_, ScriptedRecorder::factory(script_, clock_));
    script_->startDelay = 0;
    script_->stopDelay = 1.0;
    const auto session = runSync(start());
    script_->levels(0.5F, 0.5F); // an update on its way to a controller about to go
    const auto stopping = startTask(controller_->stopRecording());
    controller_.reset();
    // The queued update is delivered after its receiver is gone and must be dropped without
    // touching it.
    deliver();
    clock_.advance(1.0);
    ASSERT_TRUE(corvel::test::spinUntil([&] { return stopping->done(); }));
    // Unlike the start, a stop that outlives its controller succeeds and still hands over the
    // session.
    EXPECT_EQ(stopping->value->session, session);
}
