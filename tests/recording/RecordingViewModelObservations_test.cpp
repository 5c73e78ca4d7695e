#include "recording/RecordingViewModelFixture.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

class RecordingViewModelObservations : public test::RecordingViewModelFixture {};

TEST_F(RecordingViewModelObservations, TheSilenceWarningWaitsWhileTheTranscriptIsInterrupted) {
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    // The transcript is interrupted at 59 s, just ahead of the check at 60 s, which therefore
    // stays silent. It streams again at 69 s, and the check at 70 s warns at once: the
    // interruption delays the warning but does not restart the count of silence.
    clock_->advance(59);
    transcript_.setState(RecordingTranscriptModel::State::reconnecting());
    clock_->advance(1);
    EXPECT_FALSE(status_.isNotHearingSpeech()) << "an interrupted transcript says nothing about speech";
    clock_->advance(9);
    transcript_.setState(RecordingTranscriptModel::State::streaming());
    clock_->advance(1);
    EXPECT_TRUE(status_.isNotHearingSpeech()) << "raised at the 70 s check";

    TranscriptionOutput output;
    // The spaces show that the text is trimmed before it goes into the pending meeting.
    output.transcript = QStringLiteral("  hello  ");
    transcript_.setOutput(output);
    EXPECT_FALSE(status_.isNotHearingSpeech()) << "speech clears it";
    EXPECT_EQ(pendingMeetings_.rows.value(*viewModel().activePendingMeetingID()).transcript,
              QStringLiteral("hello"));

    stop();
    ASSERT_TRUE(start());
    // Blank after trimming, so it counts neither as speech nor as a new version of the transcript.
    output.transcript = QStringLiteral("   ");
    transcript_.setOutput(output);
    // Dismissed before a warning is up. It still holds through the 120 s that follow, well past
    // the 70 s at which the first recording was warned about.
    viewModel().dismissSilenceWarning();
    clock_->advance(120);
    EXPECT_FALSE(status_.isNotHearingSpeech()) << "dismissed for the rest of the recording";
    EXPECT_EQ(pendingMeetings_.rows.value(*viewModel().activePendingMeetingID()).transcriptVersion, 0)
        << "a blank output changes nothing";
}

TEST_F(RecordingViewModelObservations, DetectionIsAskedAgainOnlyWhenRecordingBecomesOfferable) {
    signIn(monthlyEntitlement(3600, 3600)); // nothing left: no offer
    makeViewModel();
    ASSERT_EQ(model().recordingAuthorization().kind(), RecordingAuthorization::Kind::quotaExceeded);
    EXPECT_FALSE(detection_.calls.contains(QStringLiteral("reconsider"))) << "not for the value at start-up";

    // The change at the service reaches the model with the refresh. The authorization then goes
    // from quotaExceeded to allowed, and that step asks detection once.
    setServiceEntitlement(monthlyEntitlement(3600, 0));
    test::runSync(model().refreshEntitlement());
    ASSERT_TRUE(model().recordingAuthorization().isAllowed());
    EXPECT_EQ(detection_.calls.count(QStringLiteral("reconsider")), 1);
}

TEST_F(RecordingViewModelObservations, MicrophoneMuteAndThePromptEntry) {
    signIn();
    makeViewModel();
    viewModel().toggleMicrophoneMute();
    EXPECT_FALSE(mute_.snapshot().microphoneMuted) << "nothing outside a recording";
    EXPECT_TRUE(announcer_.spoken.isEmpty());

    detection_.withdrawals = {QStringLiteral("us.zoom.xos")};
    ASSERT_TRUE(test::runSync(viewModel().startRecordingFromMeetingDetectionPrompt(), 60000));
    EXPECT_TRUE(detection_.calls.contains(QStringLiteral("withdraw:us.zoom.xos")));
    // The prompt has to be gone before detection hears of the recording.
    EXPECT_LT(detection_.calls.indexOf(QStringLiteral("clearPrompt")),
              detection_.calls.indexOf(QStringLiteral("recordingStarted")));
    // Three toggles, on, off and on, each reach the recorder. The odd number leaves the microphone
    // muted, so the stop has something to undo.
    viewModel().toggleMicrophoneMute();
    viewModel().toggleMicrophoneMute();
    viewModel().toggleMicrophoneMute();
    EXPECT_EQ(mute_.snapshot(), (RecordingSourceMuteModel::Snapshot{false, true}));
    EXPECT_EQ(script_->mutes,
              (QList<std::pair<bool, RecordingAudioSource>>{{true, RecordingAudioSource::microphone},
                                                            {false, RecordingAudioSource::microphone},
                                                            {true, RecordingAudioSource::microphone}}));
    // Past the 5 s below which a stop would drop the recording.
    clock_->advance(6);
    stop();
    EXPECT_EQ(mute_.snapshot(), (RecordingSourceMuteModel::Snapshot{false, false})) << "the stop unmutes";
}

TEST_F(RecordingViewModelObservations, AccountAnnouncements) {
    startNotifications();
    signIn();
    makeViewModel();
    // Attached before the signals, since the inbox is where the second announcement is looked for.
    notices_.attachInbox(kUserID);
    Q_EMIT model().sessionEndedRemotely(QStringLiteral("Signed out on another device"));
    ASSERT_TRUE(test::spinUntil([this] { return notificationCount() == 1; }));
    EXPECT_EQ(notificationServer_->notifyCalls.constLast().body,
              QStringLiteral("Signed out on another device"));

    preferences_.setQuotaWarningsEnabled(false);
    Q_EMIT model().recordingAllowanceRestored(RecordingAllowanceRestored{APIQuotaWindow::day, 3600});
    ASSERT_FALSE(notices_.inboxNotices().isEmpty());
    EXPECT_EQ(notices_.inboxNotices().constFirst().deduplicationKey, QStringLiteral("allowance-restored"));
    // The condition can't come true, so this just lets events run for a while; a notification sent
    // by mistake would arrive before the count is read.
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(notificationCount(), 1) << "quota warnings off: the inbox only";

    preferences_.setQuotaWarningsEnabled(true);
    // The same event again, now with warnings on. The entry already in the inbox does not hold
    // back the notification.
    Q_EMIT model().recordingAllowanceRestored(RecordingAllowanceRestored{APIQuotaWindow::day, 3600});
    EXPECT_TRUE(test::spinUntil([this] { return notificationCount() == 2; }));
}

} // namespace
} // namespace corvel
