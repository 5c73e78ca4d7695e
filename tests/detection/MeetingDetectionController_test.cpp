/*
 * Exercises the prompting half of the detection controller. An app's first process to take the
 * microphone raises a prompt if the gates allow it, silence starts a 30 s withdrawal, and a
 * dismissal, an acceptance or a preference change removes the prompt in its own way. The tests
 * report input per app and process, move the clock by hand, and read the prompt model, the notice
 * centre and the controller's pending sets. Many also compare log lines word for word, so
 * rewording a message in the controller breaks them.
 */
#include "ControllerFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvel;
using namespace corvel::test;

namespace {

constexpr const char* kZoom = "us.zoom.xos";
constexpr const char* kTeams = "com.microsoft.teams";
constexpr const char* kChrome = "com.google.Chrome";

class MeetingDetectionControllerTest : public ControllerFixture {};

} // namespace

TEST_F(MeetingDetectionControllerTest, StartsTheMonitorOnceAndPromptsOnARisingEdge) {
    LogCapture log;
    controller->start();
    EXPECT_EQ(monitor.startCount, 1);
    input(kZoom, 100, true);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom));
    EXPECT_EQ(prompts->activePrompt()->detectedAt, clock.now());
    EXPECT_TRUE(log.contains("Meeting detection presenting prompt for us.zoom.xos"));
    // The two flags describe the app as a whole before and after the change, and going from false
    // to true is the rising edge that prompts.
    EXPECT_TRUE(log.contains("Meeting detection input change bundle=us.zoom.xos pid=100 runningInput=true "
                             "hadAnyInput=false hasAnyInput=true"));
    ASSERT_EQ(center->notices().size(), 1);
    EXPECT_EQ(center->notices().constFirst().deduplicationKey,
              QStringLiteral("meeting-detected:us.zoom.xos"));
}

TEST_F(MeetingDetectionControllerTest, EachGateBlocksWithItsOwnLine) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* line;
    };
    // Every row breaks one condition and leaves the others satisfied, so the line logged
    // identifies the gate that stopped the prompt.
    const std::vector<Case> cases{
        {"onboarding", [this] { status->setHasCompletedMeetingDetectionOnboarding(false); },
         "Meeting detection blocked because onboarding is incomplete"},
        {"switched off", [this] { preferences->setMeetingDetectionEnabled(false); },
         "Meeting detection blocked because feature is disabled"},
        {"recording", [this] { status->setState(RecordingState::recording); },
         "Meeting detection blocked because recording is already active"},
        {"not selected", [this] { preferences->setMeetingDetectionApp(catalogueApp(kZoom), false); },
         "Meeting detection blocked because app is not selected: us.zoom.xos"},
        {"account", [this] { canOffer = false; },
         "Meeting detection blocked because the account would refuse recording"},
    };
    for (const Case& c : cases) {
        // Rebuilding for every row keeps one row's setting, such as a deselected app, from
        // blocking the next.
        destroyAll();
        build();
        c.arrange();
        // Capture begins after the arrangement, so lines logged by the set-up itself are not
        // counted.
        LogCapture log;
        input(kZoom, 100, true);
        EXPECT_FALSE(prompts->activePrompt()) << c.name;
        // Comparing the full list of matches, rather than searching for one line, also fails if a
        // second gate reports.
        EXPECT_EQ(log.matching("Meeting detection blocked"), QStringList{QString::fromLatin1(c.line)})
            << c.name;
        EXPECT_TRUE(log.contains("Meeting detection suppressed for us.zoom.xos")) << c.name;
    }
}

TEST_F(MeetingDetectionControllerTest, ABriefSilenceKeepsThePromptAndALongOneFilesTheMissedCall) {
    center->attachInbox(QStringLiteral("user-a"));
    input(kZoom, 100, true);
    LogCapture log;
    input(kZoom, 100, false);
    // Ten seconds is inside the 30 s debounce, so the return counts as the same call.
    clock.advance(10);
    input(kZoom, 100, true);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom));
    EXPECT_TRUE(log.contains("Meeting detection prompt kept through a brief input release for us.zoom.xos"));
    EXPECT_TRUE(controller->pendingPromptWithdrawals().empty());
    clock.advance(100);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom)) << "the cancelled withdrawal never runs";

    input(kZoom, 100, false);
    // The silence is measured afresh from the second release: 29.9 s keeps the prompt and 30 s
    // ends it.
    clock.advance(29.9);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom));
    clock.advance(0.1);
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_TRUE(log.contains("Meeting detection prompt withdrawn; input did not resume for us.zoom.xos"));
    // The missed call moves from the current notices to the inbox, which is why one list gains an
    // entry and the other is empty.
    ASSERT_EQ(center->inboxNotices().size(), 1);
    EXPECT_EQ(center->inboxNotices().constFirst().category, AppNoticeCategory::callNotRecorded);
    EXPECT_TRUE(center->notices().isEmpty());

    // The next call is a new one.
    input(kZoom, 100, true);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom));
}

// The decision cannot rest on the sleeping task alone. On return, a measured silence of 31 s
// exceeds the 30 s debounce, so the old call is filed first and the same input then raises a fresh
// prompt with a later detection time.
TEST_F(MeetingDetectionControllerTest, AReturnAfterTheDebounceCompletesTheWithdrawalFirst) {
    input(kZoom, 100, true);
    const QDateTime firstDetection = prompts->activePrompt()->detectedAt;
    input(kZoom, 100, false);
    // The wall clock passes 30 s while the withdrawal's sleep has not come due yet.
    clock.setNow(clock.now().addSecs(31));
    input(kZoom, 100, true);
    ASSERT_EQ(center->inboxNotices().size(), 1) << "the first call was withdrawn as unanswered";
    ASSERT_TRUE(prompts->activePrompt());
    EXPECT_GT(prompts->activePrompt()->detectedAt, firstDetection) << "and the new call prompted anew";
}

TEST_F(MeetingDetectionControllerTest, ASecondAppWaitsForTheFirstCallUnlessThatOneWentSilent) {
    input(kZoom, 100, true);
    LogCapture log;
    // Teams' rising edge is used up here, while Zoom holds the prompt, so the later withdrawal of
    // Zoom does not bring Teams forward.
    input(kTeams, 200, true);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom));
    EXPECT_TRUE(log.contains("Meeting detection skipped because another prompt is active"));
    input(kZoom, 100, false);
    clock.advance(40);
    EXPECT_FALSE(prompts->activePrompt()) << "Teams is not prompted later without a new edge";

    // Zoom's call again; it goes silent, and Teams starts within its debounce: Zoom gives way.
    input(kTeams, 200, false);
    // Teams' input was released just before this, so that its next start is a rising edge again.
    input(kZoom, 100, true);
    input(kZoom, 100, false);
    clock.advance(5);
    input(kTeams, 200, true);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kTeams));
    // One entry is for Zoom's first call, withdrawn during the 40 s wait, and one for its second,
    // which gave way to Teams.
    EXPECT_EQ(center->inboxNotices().size(), 2);
    // A withdrawn app leaves this set, so Zoom could be prompted again while Teams could not.
    EXPECT_EQ(controller->promptedAppsInActiveSession(), std::set<QString>{QString::fromLatin1(kTeams)});
}

TEST_F(MeetingDetectionControllerTest, OnlyTheFirstPidStartAndTheLastPidStopCount) {
    LogCapture log;
    input(kChrome, 10, true);
    // Chrome's active set grows from {10} to {10, 11}, which is no new edge. It shrinks to {11}
    // without counting as silence, and the stop of process 11 is what starts the withdrawal.
    input(kChrome, 11, true);
    EXPECT_EQ(log.matching("Meeting detection presenting prompt").size(), 1);
    input(kChrome, 10, false);
    EXPECT_TRUE(controller->pendingPromptWithdrawals().empty());
    input(kChrome, 11, false);
    EXPECT_EQ(controller->pendingPromptWithdrawals(), std::set<QString>{QString::fromLatin1(kChrome)});
    // The app's entry is removed with its last process, not left behind holding an empty set.
    EXPECT_TRUE(controller->activeInputPIDsByApp().empty());

    // The end of a call that ran before start-up is no edge.
    log.clear();
    // This process was not seen starting, so the app goes from no input to no input and nothing is
    // recorded.
    input(kTeams, 300, false);
    EXPECT_TRUE(log.matching("Meeting detection presenting").isEmpty());
    EXPECT_TRUE(controller->activeInputPIDsByApp().empty());
}

TEST_F(MeetingDetectionControllerTest, ADismissalCoolsTheAppDownUntilExactlyNinehundredSeconds) {
    input(kZoom, 100, true);
    const QDateTime dismissedAt = clock.now();
    controller->dismissActivePrompt();
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_EQ(cooldowns->expiration(QString::fromLatin1(kZoom)), dismissedAt.addSecs(900));

    LogCapture log;
    input(kZoom, 100, false);
    clock.advance(30);
    EXPECT_TRUE(center->inboxNotices().isEmpty()) << "a dismissed prompt files no missed call";
    // With the 30 s above this makes 899 s since the dismissal, the last whole second of the
    // cooldown. One more second reaches 900, where the prompt is allowed again, so the expiry
    // instant itself lies outside the cooldown.
    clock.advance(869);
    input(kZoom, 100, true);
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_TRUE(log.contains("Meeting detection skipped due to cooldown for us.zoom.xos"));
    // Input has to stop before it can start again, because a prompt needs a rising edge.
    input(kZoom, 100, false);
    clock.advance(1);
    ASSERT_EQ(clock.now(), dismissedAt.addSecs(900));
    input(kZoom, 100, true);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom));

    // The cooldown outlives the controller; expired ones are purged by the next one.
    controller.reset();
    clock.advance(1);
    makeController();
    // When the last entry has expired the stored key goes too, rather than remaining as an empty
    // collection.
    EXPECT_FALSE(defaults->contains(QStringLiteral("meetingDetectionPromptCooldownExpirations")));
}

TEST_F(MeetingDetectionControllerTest, DisablingTheAppUnselectsIt) {
    input(kZoom, 100, true);
    LogCapture log;
    controller->disableActivePromptApp();
    EXPECT_FALSE(prompts->activePrompt());
    // Disabling goes through the stored selection, so a later call is stopped by the selection
    // gate and not by a cooldown.
    EXPECT_FALSE(preferences->selectedMeetingDetectionAppBundleIDs().contains(QString::fromLatin1(kZoom)));
    EXPECT_TRUE(log.contains("Meeting detection disabled for us.zoom.xos"));
    input(kZoom, 100, false);
    clock.advance(30);
    input(kZoom, 100, true);
    EXPECT_TRUE(log.contains("Meeting detection blocked because app is not selected: us.zoom.xos"));
    EXPECT_FALSE(prompts->activePrompt());
}

TEST_F(MeetingDetectionControllerTest, APreferenceChangeClearsAPromptItNoLongerAllows) {
    input(kZoom, 100, true);
    // Changing an unrelated app still makes the controller re-examine the prompt, which stays
    // because Zoom passes.
    select(kTeams, false);
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom)) << "a prompt still allowed stays";
    LogCapture log;
    setDetectionEnabled(false);
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_TRUE(
        log.contains("Meeting detection cleared active prompt after preferences changed for us.zoom.xos"));
    // A prompt removed by a preference change is not treated as a missed call.
    EXPECT_TRUE(center->inboxNotices().isEmpty());
}

TEST_F(MeetingDetectionControllerTest, AcceptingClearsSilentlyAndTheSameCallIsNotPromptedTwice) {
    input(kZoom, 100, true);
    // Releasing the input first leaves a withdrawal pending, so clearing the prompt must cancel
    // that as well, or it would later file a missed call.
    input(kZoom, 100, false);
    controller->clearActivePrompt();
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_TRUE(controller->pendingPromptWithdrawals().empty());
    EXPECT_TRUE(center->inboxNotices().isEmpty());

    input(kTeams, 200, true);
    controller->clearActivePrompt();
    input(kTeams, 200, false);
    // A gap of 5 s is within the debounce, so Teams still counts as prompted in this session and
    // its return stays quiet.
    clock.advance(5);
    LogCapture log;
    input(kTeams, 200, true);
    EXPECT_FALSE(prompts->activePrompt());
    EXPECT_TRUE(log.contains(
        "Meeting detection skipped because app already prompted in current session: com.microsoft.teams"));
}

TEST_F(MeetingDetectionControllerTest, TheAccountBecomingAbleToRecordPromptsARunningCall) {
    canOffer = false;
    input(kZoom, 100, true);
    EXPECT_FALSE(prompts->activePrompt());
    // Reconsidering applies the account check again, so nothing appears until that answer changes.
    controller->reconsiderActiveCalls();
    EXPECT_FALSE(prompts->activePrompt());
    canOffer = true;
    controller->reconsiderActiveCalls();
    EXPECT_EQ(promptedApp(), QString::fromLatin1(kZoom));
}

TEST_F(MeetingDetectionControllerTest, ADestroyedControllerLeavesNoTaskOrSubscriberBehind) {
    input(kZoom, 100, true);
    // Leaves a withdrawal outstanding before the recording starts and ends, so the controller has
    // been through both kinds of work by the time it is destroyed.
    input(kZoom, 100, false);
    beginRecording();
    endRecording();
    input(kZoom, 100, true);
    controller.reset();
    EXPECT_FALSE(monitor.hasSubscriber());
    monitor.report({catalogueApp(kZoom), 100, false});
    // Delivers anything already queued, so an event still aimed at the destroyed controller would
    // surface here.
    QCoreApplication::sendPostedEvents();
    // Longer than the 30 s, 600 s and 900 s periods used in these tests, so a task left behind
    // would have come due.
    clock.advance(1000);
    EXPECT_EQ(clock.sleeperCount(), 0);
}
