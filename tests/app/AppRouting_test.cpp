#include "AppChildRun.h"
#include "AppTestPlaces.h"

#include "app/AppShell.h"
#include "app/CorvelAppDelegate.h"
#include "detection/MeetingDetectionController.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "notes/MeetingNoteItem.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/SystemNotificationAction.h"
#include "notices/SystemNotificationController.h"
#include "support/Coro.h"
#include "support/FakeNotificationServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::AppChildScreen;
using test::inAppChild;
using test::runCurrentTestInAppChild;
using test::spinUntil;

const MeetingDetectionApp kZoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                MeetingDetectionAppKind::meeting};
const QString kDeliveredLog = QStringLiteral("Meeting detection delivered through Notification Center");
const QString kFallbackLog = QStringLiteral("Meeting detection using menu-bar fallback");

// The app and its shell in a child with a session bus of its own, where a fake notification server
// stands in for the desktop's when a case allows notifications. Whether the app is the one the user
// works in is the test's to say.
class AppRoutingTest : public ::testing::Test {
protected:
    void startApp(bool withNotificationServer) {
        if (withNotificationServer) {
            server_ = std::make_unique<test::FakeNotificationServer>(QStringLiteral("routing-notify"));
            ASSERT_TRUE(server_->start());
        }
        app_ = test::runSync(DivuzoRoredarApp::start(places_.inputs()), 60000);
        AppShell::Environment environment;
        environment.withTray = false;
        environment.isApplicationActive = [this] { return active_; };
        shell_ = std::make_unique<AppShell>(*app_, delegate_, std::move(environment));
    }

    void TearDown() override {
        shell_.reset();
        app_.reset();
        server_.reset();
    }

    static void settle() {
        spinUntil([] { return false; }, 300);
    }

    bool channel(AppNoticeDeliveryChannel which) const {
        for (const AppNotice& notice : app_->bootstrap().appNoticeCenter->deliveredNotices(which)) {
            if (notice.deduplicationKey == QStringLiteral("meeting-detected:") + kZoom.bundleID) {
                return true;
            }
        }
        return false;
    }

    void detectMeeting() {
        app_->bootstrap().meetingDetectionPromptModel->present(
            MeetingDetectionPrompt{kZoom, QDateTime::currentDateTimeUtc()});
    }

    bool promptShown() const {
        return shell_->promptWindow() != nullptr && shell_->promptWindow()->isVisible();
    }
    bool notesShown() const { return shell_->notesWindow() != nullptr && shell_->notesWindow()->isVisible(); }

    test::AppTestPlaces places_;
    CorvelAppDelegate delegate_;
    std::unique_ptr<test::FakeNotificationServer> server_;
    std::unique_ptr<DivuzoRoredarApp> app_;
    std::unique_ptr<AppShell> shell_;
    bool active_ = false;
};

// 1.105's outcome of a detected meeting, by application state, preference and notification server.
struct PresentationCase {
    const char* name;
    bool active;
    bool preferenceOn;
    bool notificationsAllowed;
    bool promptShown;
    int notificationsPosted;
    bool menuChannels;
    QString logLine;
};

class AppRoutingPresentationTest : public AppRoutingTest,
                                   public ::testing::WithParamInterface<PresentationCase> {};

TEST_P(AppRoutingPresentationTest, OffersADetectedMeetingWhereTheUserWillSeeIt) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::offscreen);
        return;
    }
    const PresentationCase& given = GetParam();
    startApp(given.notificationsAllowed);
    active_ = given.active;
    app_->bootstrap().appPreferencesModel->setMeetingDetectedNotificationsEnabled(given.preferenceOn);
    test::LogCapture logs;
    detectMeeting();
    // What the case shows arrives over turns of the loop and the bus: it is waited for, and the settle
    // after it gives what must not show the time to appear wrongly.
    spinUntil(
        [&] {
            return (given.logLine.isEmpty() || logs.contains(given.logLine)) &&
                   promptShown() == given.promptShown &&
                   (server_ ? server_->notifyCalls.size() : 0) == given.notificationsPosted &&
                   channel(AppNoticeDeliveryChannel::floatingPrompt) == given.active &&
                   channel(AppNoticeDeliveryChannel::menuBar) == given.menuChannels &&
                   channel(AppNoticeDeliveryChannel::menuBarIcon) == given.menuChannels;
        },
        10000);
    settle();

    EXPECT_EQ(promptShown(), given.promptShown);
    EXPECT_EQ(server_ ? server_->notifyCalls.size() : 0, given.notificationsPosted);
    EXPECT_EQ(channel(AppNoticeDeliveryChannel::floatingPrompt), given.active);
    EXPECT_EQ(channel(AppNoticeDeliveryChannel::menuBar), given.menuChannels);
    EXPECT_EQ(channel(AppNoticeDeliveryChannel::menuBarIcon), given.menuChannels);
    EXPECT_TRUE(logs.contains(QStringLiteral("Meeting detection requestWindowPresentation")));
    if (!given.logLine.isEmpty()) {
        EXPECT_TRUE(logs.contains(given.logLine));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppRoutingPresentationTest,
    ::testing::Values(
        PresentationCase{"active", true, true, true, true, 0, false, QString()},
        PresentationCase{"backgroundAllowed", false, true, true, false, 1, false, kDeliveredLog},
        PresentationCase{"backgroundDenied", false, true, false, false, 0, true, kFallbackLog},
        PresentationCase{"backgroundPreferenceOff", false, false, true, false, 0, true, kFallbackLog}),
    [](const auto& generated) { return std::string(generated.param.name); });

// A prompt answered while the desktop is still being asked keeps the answer: the late reply changes
// no channel and says nothing.
TEST_F(AppRoutingTest, ALateReplyAfterAnAnswerChangesNothing) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::offscreen);
        return;
    }
    startApp(true);
    test::LogCapture logs;
    detectMeeting();
    app_->meetingDetectionController().dismissActivePrompt(); // before the loop ran the delivery
    settle();
    EXPECT_FALSE(logs.contains(kDeliveredLog));
    EXPECT_FALSE(logs.contains(kFallbackLog));
    EXPECT_FALSE(channel(AppNoticeDeliveryChannel::menuBar));
    EXPECT_TRUE(logs.contains(QStringLiteral("Meeting detection requestWindowDismissal")));
    EXPECT_FALSE(promptShown());
}

// The action switch: which window a click opens, and what it asks of the models.
struct ActionCase {
    const char* name;
    SystemNotificationAction action;
    bool notesOpened;
    bool promptOpened;
};

class AppRoutingActionTest : public AppRoutingTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(AppRoutingActionTest, OpensOnlyTheWindowTheActionAsksFor) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::offscreen);
        return;
    }
    const ActionCase& given = GetParam();
    startApp(true);
    const QUuid selectionBefore = app_->bootstrap().meetingNotesWindowModel->selectionRequestID();
    shell_->route(given.action);
    // Starts end without a recording here (nobody is signed in): the notes window opens then.
    spinUntil([&] { return notesShown() == given.notesOpened && promptShown() == given.promptOpened; },
              20000);
    settle();
    EXPECT_EQ(notesShown(), given.notesOpened);
    EXPECT_EQ(promptShown(), given.promptOpened);
    if (given.action.kind() == SystemNotificationAction::Kind::openNote) {
        MeetingNotesWindowModel& window = *app_->bootstrap().meetingNotesWindowModel;
        EXPECT_NE(window.selectionRequestID(), selectionBefore);
        // Taken also when the window shows another page, and only by the note's owner.
        EXPECT_EQ(window.consumePendingSelection(QStringLiteral("user-a"), false),
                  workspaceNoteURL(QStringLiteral("note-1")).path());
    }
}

using Kind = SystemNotificationAction::Kind;

INSTANTIATE_TEST_SUITE_P(
    Cases, AppRoutingActionTest,
    ::testing::Values(
        ActionCase{"openNote",
                   SystemNotificationAction::openNote(QStringLiteral("note-1"), QStringLiteral("user-a")),
                   true, false},
        ActionCase{"startRecordingWithoutRecording", SystemNotificationAction::make(Kind::startRecording),
                   true, false},
        ActionCase{"startNewRecordingWithoutRecording",
                   SystemNotificationAction::make(Kind::startNewRecording), true, false},
        ActionCase{"dismissMeetingPrompt", SystemNotificationAction::make(Kind::dismissMeetingPrompt), false,
                   false},
        ActionCase{"stopRecording", SystemNotificationAction::make(Kind::stopRecording), false, false},
        ActionCase{"keepRecording", SystemNotificationAction::make(Kind::keepRecording), false, false},
        ActionCase{"openMeetingDetected", SystemNotificationAction::make(Kind::openMeetingDetected), false,
                   true},
        ActionCase{"openMeetingEnded", SystemNotificationAction::make(Kind::openMeetingEnded), true, false},
        ActionCase{"openRecordingStopped", SystemNotificationAction::make(Kind::openRecordingStopped), true,
                   false},
        ActionCase{"openHome", SystemNotificationAction::make(Kind::openHome), true, false}),
    [](const auto& generated) { return std::string(generated.param.name); });

// A click on the posted notification's "Not now" reaches the detection controller over the bus.
TEST_F(AppRoutingTest, ANotNowClickOnTheDesktopDismissesThePrompt) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::offscreen);
        return;
    }
    startApp(true);
    detectMeeting();
    ASSERT_TRUE(spinUntil([this] { return !server_->notifyCalls.isEmpty(); }, 10000));
    server_->emitActionInvoked(server_->notifyCalls.constFirst().assignedId,
                               QStringLiteral("corvel.not-now"));
    ASSERT_TRUE(
        spinUntil([this] { return !app_->bootstrap().meetingDetectionPromptModel->activePrompt(); }, 10000));
    EXPECT_FALSE(notesShown());
}

// The meeting-ended reminder: posted only in the background with its preference on; withdrawn in any
// case when it is dismissed.
TEST_F(AppRoutingTest, TheMeetingEndedReminderIsPostedOnlyInTheBackground) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::offscreen);
        return;
    }
    startApp(true);
    MeetingEndedReminderModel& reminders = *app_->bootstrap().meetingEndedReminderModel;
    struct Step {
        bool active;
        bool preferenceOn;
        int posted;
    };
    int expected = 0;
    for (const Step step : {Step{true, true, 0}, Step{false, false, 0}, Step{false, true, 1}}) {
        active_ = step.active;
        app_->bootstrap().appPreferencesModel->setMeetingEndedNotificationsEnabled(step.preferenceOn);
        reminders.present(MeetingEndedReminder{kZoom, QDateTime::currentDateTimeUtc(), 600});
        expected += step.posted;
        // A posting travels over the bus: it is waited for; none is given the settle's time to come.
        spinUntil([&] { return server_->notifyCalls.size() == expected; }, 10000);
        settle();
        EXPECT_EQ(server_->notifyCalls.size(), expected) << step.active << step.preferenceOn;
        reminders.clear();
        const auto withdrawn = [this] {
            return !server_->notifyCalls.isEmpty() &&
                   server_->closedIds.contains(server_->notifyCalls.constFirst().assignedId);
        };
        spinUntil([&] { return expected == 0 || withdrawn(); }, 10000);
        settle();
    }
    ASSERT_EQ(server_->notifyCalls.size(), 1);
    EXPECT_TRUE(server_->closedIds.contains(server_->notifyCalls.constFirst().assignedId))
        << "the posted reminder is withdrawn when it is dismissed";
}

} // namespace
} // namespace corvel
