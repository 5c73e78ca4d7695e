/*
 * Follows the reminder half of the detection controller through a recording. Selected apps that
 * use the microphone are tracked, the silence of the last active one starts a 30 s check, and a
 * confirmed end shows a reminder that is reported as unanswered after another 600 s. The tests
 * leave this path at different points: input returns, the user keeps the recording, preferences
 * change or the recording stops. Both waits run on the fixture's hand-driven clock, and a
 * recording shows at most one reminder.
 */
#include "ControllerFixture.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::test;

namespace {

constexpr const char* kZoom = "us.zoom.xos";
constexpr const char* kTeams = "com.microsoft.teams";

class MeetingEndedReminderTest : public ControllerFixture {};

} // namespace

TEST_F(MeetingEndedReminderTest, SilenceShowsTheReminderAndAnUnansweredOneStopsTheRecordingOnce) {
    input(kZoom, 100, true);
    beginRecording();
    EXPECT_FALSE(prompts->activePrompt()) << "recording start clears the prompt";
    // The prompt is gone but the app stays tracked, and its later silence is judged by this set.
    EXPECT_EQ(controller->meetingAppsDuringRecording(), std::set<QString>{QString::fromLatin1(kZoom)});

    LogCapture log;
    input(kZoom, 100, false);
    EXPECT_TRUE(log.contains("Meeting detection input ended for us.zoom.xos; waiting to confirm"));
    clock.advance(29);
    EXPECT_FALSE(reminders->activeReminder());
    clock.advance(1);
    ASSERT_EQ(remindedApp(), QString::fromLatin1(kZoom));
    EXPECT_TRUE(log.contains("Meeting detection confirmed meeting ended for us.zoom.xos"));
    EXPECT_EQ(reminders->activeReminder()->endedAt, clock.now());
    EXPECT_EQ(reminders->activeReminder()->autoStopDelay, 600);
    EXPECT_EQ(center->deliveredNotices(AppNoticeDeliveryChannel::menuBarIcon).constFirst().deduplicationKey,
              QStringLiteral("meeting-ended"));

    // The second wait runs from the reminder, not from the silence, so the callback comes 630 s
    // after the input ended.
    clock.advance(599);
    EXPECT_TRUE(unanswered.empty());
    clock.advance(1);
    ASSERT_EQ(unanswered.size(), 1U);
    // The controller reports the unanswered reminder and leaves it showing. It is cleared when the
    // recording ends below.
    EXPECT_EQ(unanswered.front(), *reminders->activeReminder()) << "the reminder stays until the stop";
    EXPECT_TRUE(log.contains("Meeting ended reminder unanswered for 600s; stopping"));
    EXPECT_FALSE(controller->hasReminderAutoStop());
    // More than three further waits, which shows that the report is not repeated while the
    // reminder is still up.
    clock.advance(2000);
    EXPECT_EQ(unanswered.size(), 1U);

    endRecording();
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_TRUE(center->notices().isEmpty());
}

TEST_F(MeetingEndedReminderTest, InputBackWithinTheWaitCancelsIt) {
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    // Twenty seconds is short of the 30 s confirmation, so the check is still pending when input
    // returns.
    clock.advance(20);
    input(kZoom, 100, true);
    EXPECT_TRUE(controller->pendingMeetingEndedChecks().empty());
    clock.advance(100);
    EXPECT_FALSE(reminders->activeReminder());
}

TEST_F(MeetingEndedReminderTest, TheWaitStartsOnlyWhenTheLastTrackedAppGoesSilent) {
    input(kZoom, 100, true);
    input(kTeams, 200, true);
    beginRecording();
    LogCapture log;
    input(kZoom, 100, false);
    EXPECT_TRUE(log.contains(
        "Meeting detection input ended for us.zoom.xos, but another tracked meeting app is still active"));
    EXPECT_TRUE(controller->pendingMeetingEndedChecks().empty());
    input(kTeams, 200, false);
    // Zoom's silence started no check because Teams was active, so the check, and later the
    // reminder, names the app that fell silent last.
    EXPECT_EQ(controller->pendingMeetingEndedChecks(), std::set<QString>{QString::fromLatin1(kTeams)});
    clock.advance(30);
    EXPECT_EQ(remindedApp(), QString::fromLatin1(kTeams));
}

TEST_F(MeetingEndedReminderTest, ResumedInputWithdrawsTheReminderAndNoSecondOneFollows) {
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    clock.advance(30);
    ASSERT_TRUE(reminders->activeReminder());
    LogCapture log;
    input(kZoom, 100, true);
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_FALSE(controller->hasReminderAutoStop());
    EXPECT_TRUE(log.contains("Meeting ended reminder withdrawn; tracked meeting input resumed"));
    input(kZoom, 100, false);
    // Covers both waits, 30 s and 600 s, so neither a second reminder nor a late stop could be
    // hidden by too short a step.
    clock.advance(700);
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_TRUE(unanswered.empty());
}

TEST_F(MeetingEndedReminderTest, KeepingTheRecordingEndsTheReminderForThisRecordingOnly) {
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    clock.advance(30);
    // Answering the reminder also cancels its auto-stop, or the recording the user chose to keep
    // would be reported for stopping.
    controller->clearMeetingEndedReminder();
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_FALSE(controller->hasReminderAutoStop());
    // Input that returns and stops again would normally start a new check, but this recording has
    // used up its reminder.
    input(kZoom, 100, true);
    input(kZoom, 100, false);
    clock.advance(700);
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_TRUE(unanswered.empty());

    // The next recording may remind again.
    endRecording();
    // Input was released during the previous recording, so the app has to start again to be
    // tracked in the next one.
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    clock.advance(30);
    EXPECT_EQ(remindedApp(), QString::fromLatin1(kZoom));
}

TEST_F(MeetingEndedReminderTest, AnAppThatJoinsDuringTheRecordingIsTracked) {
    beginRecording();
    EXPECT_TRUE(controller->meetingAppsDuringRecording().empty());
    // A rising edge during a recording adds the app to the tracked set, although the recording
    // gate withholds the prompt.
    input(kTeams, 200, true);
    EXPECT_EQ(controller->meetingAppsDuringRecording(), std::set<QString>{QString::fromLatin1(kTeams)});
    EXPECT_FALSE(prompts->activePrompt()) << "no prompt while recording";
    input(kTeams, 200, false);
    clock.advance(30);
    EXPECT_EQ(remindedApp(), QString::fromLatin1(kTeams));
}

// Four recordings run in sequence on one controller, so preferences carry over from one part to
// the next unless they are restored.
TEST_F(MeetingEndedReminderTest, PreferenceChangesWhileRecording) {
    // Switched off while the reminder shows: cleared, auto-stop cancelled.
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    clock.advance(30);
    LogCapture log;
    setDetectionEnabled(false);
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_FALSE(controller->hasReminderAutoStop());
    EXPECT_TRUE(
        log.contains("Meeting ended reminder cleared after detection preferences changed for us.zoom.xos"));
    clock.advance(700);
    EXPECT_TRUE(unanswered.empty());
    // Detection has to be back on, or Zoom would not be tracked in the next part.
    setDetectionEnabled(true);
    endRecording();

    // Deselecting another app leaves the reminder and its auto-stop; deselecting its app clears both.
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    clock.advance(30);
    select(kTeams, false);
    EXPECT_EQ(remindedApp(), QString::fromLatin1(kZoom));
    EXPECT_TRUE(controller->hasReminderAutoStop());
    select(kZoom, false);
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_FALSE(controller->hasReminderAutoStop());
    // Both apps are selected again, so that deselecting Teams in the next part is a real change.
    select(kZoom, true);
    select(kTeams, true);
    endRecording();

    // Any change during the 30 s wait cancels it, and the silent app leaves the tracked set.
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    clock.advance(10);
    // The change concerns Teams, yet the tracked set is rebuilt from the apps that have input now.
    // Zoom is silent 10 s into its wait, so it drops out and its check goes with it.
    select(kTeams, false);
    EXPECT_TRUE(controller->pendingMeetingEndedChecks().empty());
    EXPECT_TRUE(controller->meetingAppsDuringRecording().empty());
    clock.advance(100);
    EXPECT_FALSE(reminders->activeReminder());
    endRecording();

    // An app unselected at the start joins when it is selected while it has input.
    input(kTeams, 200, true);
    beginRecording();
    EXPECT_TRUE(controller->meetingAppsDuringRecording().empty());
    // No new edge is needed, because process 200 already holds the microphone when the selection
    // changes.
    select(kTeams, true);
    EXPECT_EQ(controller->meetingAppsDuringRecording(), std::set<QString>{QString::fromLatin1(kTeams)});
}

TEST_F(MeetingEndedReminderTest, StoppingTheRecordingAnotherWayClearsTheReminderAndItsAutoStop) {
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    clock.advance(30);
    // Ends the recording with the auto-stop still running. The 700 s step below passes its
    // deadline to show that it was cancelled.
    endRecording();
    EXPECT_FALSE(reminders->activeReminder());
    EXPECT_FALSE(controller->hasReminderAutoStop());
    clock.advance(700);
    EXPECT_TRUE(unanswered.empty());

    // A wait that wakes after the stop does nothing.
    input(kZoom, 100, true);
    beginRecording();
    input(kZoom, 100, false);
    // Sets the status alone, without going through endRecording(), so the check has to notice for
    // itself on waking that no recording is active.
    status->setState(RecordingState::idle);
    clock.advance(30);
    EXPECT_FALSE(reminders->activeReminder());
}
