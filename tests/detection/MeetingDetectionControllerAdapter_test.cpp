/*
 * Checks that calls made through the adapter's interface take effect in the real controller and
 * its models. Microphone changes enter through input(), commands through detection(), and the
 * tests read the outcome from the prompt and reminder models, the notice centre and the recorded
 * stops. The clock is advanced by hand, so the 30 s silence and the 600 s reminder wait are
 * stepped through exactly. A recording start or stop takes two steps in order: set the status,
 * then tell the controller.
 */
#include "ControllerFixture.h"

#include "detection/MeetingDetectionControllerAdapter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace corvel;
using namespace corvel::test;

namespace {

constexpr const char* kZoom = "us.zoom.xos";

// The real controller and models, driven only through the interface the recording view model holds.
class MeetingDetectionControllerAdapterTest : public ControllerFixture {
protected:
    // The base set-up comes first because the adapter is built on the controller it provides.
    void SetUp() override {
        ControllerFixture::SetUp();
        adapter = std::make_unique<MeetingDetectionControllerAdapter>(*controller);
        adapter->setOnUnansweredMeetingEnded(
            [this](const MeetingDetectionApp& app, double waited) { stops.emplace_back(app, waited); });
    }
    // Reverse order of set-up: the adapter goes while the controller it refers to still exists.
    void TearDown() override {
        adapter.reset();
        ControllerFixture::TearDown();
    }

    MeetingDetectionControlling& detection() { return *adapter; }

    // A recording that started while Zoom held the microphone, whose input then went silent long
    // enough for the reminder.
    void remindDuringRecording() {
        // Zoom needs input before the recording starts to be tracked from the outset. The closing
        // assertion returns from this helper alone, so a calling test would carry on after a
        // failure here.
        input(kZoom, 100, true);
        status->setState(RecordingState::recording);
        detection().handleRecordingStarted();
        input(kZoom, 100, false);
        clock.advance(30);
        ASSERT_EQ(remindedApp(), QString::fromLatin1(kZoom));
    }

    std::unique_ptr<MeetingDetectionControllerAdapter> adapter;
    std::vector<std::pair<MeetingDetectionApp, double>> stops;
};

} // namespace

TEST_F(MeetingDetectionControllerAdapterTest, StartsTheControllerOnce) {
    MeetingDetectionController unstarted(
        *preferences, *prompts, *reminders, *status, monitor, clock, *cooldowns, [] { return true; },
        MeetingDetectionController::Timings{});
    MeetingDetectionControllerAdapter fresh(unstarted);
    // The monitor is shared with the fixture, so the test measures the increase and not the total.
    const int startsBefore = monitor.startCount;
    fresh.start();
    fresh.start();
    EXPECT_TRUE(unstarted.isStarted());
    EXPECT_EQ(monitor.startCount, startsBefore + 1);
}

TEST_F(MeetingDetectionControllerAdapterTest, PromptWithdrawalsAndClearsReachThePromptModel) {
    input(kZoom, 100, true);
    input(kZoom, 100, false);
    // Silence alone leaves the prompt up and lists the app as pending, which gives a recording
    // start the chance to settle it.
    EXPECT_EQ(detection().pendingPromptWithdrawals(), QStringList{QString::fromLatin1(kZoom)});

    // What a recording start does with them: the prompt goes without a missed-call notice.
    center->attachInbox(QStringLiteral("user-a"));
    detection().completePromptWithdrawal(QString::fromLatin1(kZoom), false);
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_TRUE(detection().pendingPromptWithdrawals().isEmpty());
    // Twice the 30 s wait, so a withdrawal that had survived would have run by now.
    clock.advance(60);
    EXPECT_TRUE(center->inboxNotices().isEmpty()) << "the cancelled withdrawal never files the call";

    input(kZoom, 100, true);
    ASSERT_EQ(promptedApp(), QString::fromLatin1(kZoom));
    detection().clearPrompt();
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_TRUE(center->notices().isEmpty());
}

TEST_F(MeetingDetectionControllerAdapterTest, PreferenceChangesAndReconsideringReachTheController) {
    canOffer = false;
    input(kZoom, 100, true);
    EXPECT_FALSE(prompts->activePrompt());
    canOffer = true;
    // The call's rising edge passed while the account could not record, so this prompt comes from
    // reconsidering and not from new input.
    detection().reconsiderActiveCalls();
    ASSERT_EQ(promptedApp(), QString::fromLatin1(kZoom));

    preferences->setMeetingDetectionEnabled(false);
    detection().handlePreferencesChanged();
    EXPECT_FALSE(prompts->activePrompt()) << "a prompt the preferences no longer allow is cleared";
}

TEST_F(MeetingDetectionControllerAdapterTest, AnUnansweredReminderArrivesWithItsAppAndWait) {
    remindDuringRecording();
    // The helper returns just as the reminder appears, so 599 s is one second short of the 600 s
    // wait.
    clock.advance(599);
    EXPECT_TRUE(stops.empty());
    clock.advance(1);
    ASSERT_EQ(stops.size(), 1U);
    EXPECT_EQ(stops.front().first, catalogueApp(kZoom));
    EXPECT_EQ(stops.front().second, 600);

    status->setState(RecordingState::idle);
    detection().handleRecordingStopped();
    EXPECT_FALSE(reminders->activeReminder());
}

TEST_F(MeetingDetectionControllerAdapterTest, CancellingTheAutoStopAndClearingTheReminder) {
    remindDuringRecording();
    detection().cancelReminderAutoStop();
    EXPECT_FALSE(controller->hasReminderAutoStop());
    clock.advance(1200);
    EXPECT_TRUE(stops.empty()) << "a cancelled auto-stop never calls back";
    EXPECT_EQ(remindedApp(), QString::fromLatin1(kZoom)) << "the reminder itself stays until cleared";
    detection().clearMeetingEndedReminder();
    EXPECT_FALSE(reminders->activeReminder());

    // A removed handler is not called either.
    status->setState(RecordingState::idle);
    // A recording gets one reminder, so the first recording has to end before the helper can
    // produce another.
    detection().handleRecordingStopped();
    detection().setOnUnansweredMeetingEnded({});
    remindDuringRecording();
    clock.advance(600);
    EXPECT_TRUE(stops.empty());
    // The auto-stop runs out and is dropped even when no handler is there to receive it.
    EXPECT_FALSE(controller->hasReminderAutoStop());
}

TEST_F(MeetingDetectionControllerAdapterTest, CancelledMeetingEndedChecksShowNoReminder) {
    input(kZoom, 100, true);
    status->setState(RecordingState::recording);
    detection().handleRecordingStarted();
    input(kZoom, 100, false);
    // Proves that a check was waiting, so the empty set below is the work of the cancellation.
    ASSERT_FALSE(controller->pendingMeetingEndedChecks().empty());
    detection().cancelPendingMeetingEndedChecks();
    EXPECT_TRUE(controller->pendingMeetingEndedChecks().empty());
    clock.advance(60);
    EXPECT_FALSE(reminders->activeReminder());
}
