#include "../menubar/TrayPanelFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Screenshots.h"

#include "foundation/AppTelemetry.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/sidebar/MeetingNotesAccountMenu.h"
#include "ui/sidebar/MeetingNotesMeetingEndedRow.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/MeetingNotesRecordingButton.h"
#include "ui/sidebar/MeetingNotesStartIssueRow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace corvel::test {
namespace {

using ::testing::IsEmpty;

// The sidebar over the models the window hands it, on an account signed in at the stand-in, with the
// recording view model behind the record button as the window wires it.
class SidebarStandInTest : public TrayPanelFixture {
protected:
    // The sidebar goes first because its environment points at models the base class is about to
    // take down. Restoring the palette here also covers tests that end with the dark one set or
    // stop early at a failed assertion.
    void TearDown() override {
        sidebar_.reset();
        QApplication::setPalette(savedPalette_);
        TrayPanelFixture::TearDown();
    }

    // `withRecording`: the recording view model behind the record button (it also reports the capture
    // grant as its sound-server probe answers).
    MeetingNotesNavigationSidebar& openSidebar(bool withRecording = true) {
        // The view model and the detection controller are built on first use and then kept, so a
        // second call replaces the sidebar alone.
        if (withRecording && !viewModel_) {
            makeViewModel();
        }
        if (!controller_) {
            controller_ = std::make_unique<MeetingDetectionController>(
                preferences_, prompts_, reminders_, status_, monitor_, *clock_, cooldowns_,
                [] { return true; }, MeetingDetectionController::Timings{});
        }
        // The environment carries plain pointers and takes no ownership. Whatever is set here has
        // to outlive sidebar_.
        MeetingNotesNavigationSidebar::Environment environment;
        environment.defaults = userDefaults_.get();
        environment.noticeCenter = &notices_;
        environment.account = &model();
        environment.recordingStatus = &status_;
        environment.recordingTimer = &timer_;
        environment.permissions = &permissionStatus_;
        environment.detection = controller_.get();
        environment.urlOpener = &opener_;
        environment.clock = clock_.get();
        sidebar_ = std::make_unique<MeetingNotesNavigationSidebar>(environment);
        using Sidebar = MeetingNotesNavigationSidebar;
        QObject::connect(sidebar_.get(), &Sidebar::startRecordingRequested, sidebar_.get(), [this] {
            // Looked up when the request arrives, not when it is wired. With no view model the
            // request is dropped.
            if (viewModel_) {
                viewModel_->toggleRecording();
            }
        });
        // Keep and grant requests are counted rather than acted on, so a test can tell that the
        // click was reported and decide for itself what changes next.
        QObject::connect(sidebar_.get(), &Sidebar::keepRecordingRequested, sidebar_.get(),
                         [this] { ++keeps_; });
        QObject::connect(sidebar_.get(), &Sidebar::capturePermissionRequested, sidebar_.get(),
                         [this] { ++grants_; });
        QObject::connect(sidebar_.get(), &Sidebar::settingsRequested, sidebar_.get(),
                         [this](const QString& category) { settings_.append(category); });
        sidebar_->resize(260, 620);
        sidebar_->show();
        // An expectation rather than an assertion, since a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar_.get()));
        return *sidebar_;
    }

    // Changes what the service answers and has the model fetch it, so an open sidebar sees the new
    // allowance as a live update. A failed assertion leaves this helper but not the calling test.
    void entitle(const QJsonObject& entitlement) {
        setServiceEntitlement(entitlement);
        clock_->advance(1.0); // a later check than the last one
        runSync(model().refreshEntitlement());
        settle();
        ASSERT_TRUE(model().entitlement().has_value());
        // Comparing the plan shows that the model holds the new answer and not the one from an
        // earlier check.
        ASSERT_EQ(model().entitlement()->plan, entitlement.value(QStringLiteral("plan")).toString());
    }

    // A month with 3600 of 3600 seconds used, so nothing is left.
    static QJsonObject usedUpMonth(const QString& plan, const std::optional<QString>& upgrade) {
        QJsonObject entitlement = monthlyEntitlement(3600, 3600);
        entitlement.insert(QStringLiteral("plan"), plan);
        if (upgrade) {
            entitlement.insert(QStringLiteral("upgrade_url"), *upgrade);
        } else {
            // Removed explicitly, so the case without a page does not depend on what
            // monthlyEntitlement puts in.
            entitlement.remove(QStringLiteral("upgrade_url"));
        }
        return entitlement;
    }

    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar_;
    int keeps_ = 0;
    int grants_ = 0;
    QStringList settings_;
    // Taken when the fixture object is built, before a test body can change the application
    // palette.
    QPalette savedPalette_ = QApplication::palette();
};

TEST_F(SidebarStandInTest, RecordButtonStartsShowsTheTimeAndStopsTheRecording) {
    // 600 of 36000 seconds are used, so the allowance does not stand in the way of recording.
    signIn(monthlyEntitlement(36000, 600));
    MeetingNotesNavigationSidebar& sidebar = openSidebar();
    CorvelButton* toggle = sidebar.recordingButton()->recordButton();
    ASSERT_TRUE(toggle->isVisible());
    ASSERT_TRUE(toggle->isEnabled());
    EXPECT_EQ(toggle->text(), QStringLiteral("Start recording"));
    EXPECT_EQ(toggle->leadingIcon(), CorvelButton::LeadingIcon(CorvelProductIconName::record));
    const CorvelThemePalettes palettes;
    const auto shootButton = [&](const QString& name) {
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            // Lets widgets take up the new palette before the picture is taken.
            settle();
            EXPECT_TRUE(Screenshots::save(*sidebar.recordingButton(), QStringLiteral("sidebar"), name, dark));
        }
        QApplication::setPalette(savedPalette_);
        settle();
    };
    shootButton(QStringLiteral("record-button-start-en"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    // The click merely requests a recording; the state follows once the event loop has run.
    ASSERT_TRUE(spinUntil([&] { return status_.state() == RecordingState::recording; }));
    record(65.5);
    // 65.5 seconds read as one minute and five seconds: the fraction is dropped, as rounding would
    // give 1:06.
    EXPECT_EQ(toggle->text(), QStringLiteral("1:05"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Stop recording"));
    EXPECT_EQ(toggle->variant(), CorvelButtonVariant::danger);
    EXPECT_EQ(toggle->leadingIcon(), CorvelButton::LeadingIcon(CorvelProductIconName::stop));
    shootButton(QStringLiteral("record-button-stop-en"));

    // The meeting-ended row shows only while recording with a reminder; keep calls the window once.
    MeetingNotesMeetingEndedRow* ended = sidebar.meetingEndedRow();
    ASSERT_NE(ended, nullptr);
    // Recording alone is not enough to show the row; the reminder is still missing.
    EXPECT_FALSE(ended->isVisible());
    const MeetingEndedReminder reminder{MeetingDetectionApp{QStringLiteral("us.zoom.xos"),
                                                            QStringLiteral("Zoom"),
                                                            MeetingDetectionAppKind::meeting},
                                        clock_->now(), 600};
    reminders_.present(reminder);
    settle(); // the row's layout
    ASSERT_TRUE(ended->isVisible());
    EXPECT_EQ(ended->titleLabel()->text(), reminder.title(*userDefaults_));
    EXPECT_EQ(ended->messageLabel()->text(), reminder.message(*userDefaults_));
    // Checked while the row is showing, when the sidebar has the most to fit into its 260 pixels.
    EXPECT_THAT(accessibilityFaults(sidebar), IsEmpty());
    EXPECT_THAT(clippedTextFaults(sidebar), IsEmpty());
    EXPECT_TRUE(
        Screenshots::save(sidebar, QStringLiteral("sidebar"), QStringLiteral("recording-ended-en"), false));
    QTest::mouseClick(ended->keepButton(), Qt::LeftButton);
    EXPECT_EQ(keeps_, 1);
    // Clearing the reminder hides the row while the recording still runs, so the reminder is shown
    // to be a condition of its own.
    reminders_.clear();
    EXPECT_FALSE(ended->isVisible());

    // Presented again and left in place, so that the end of the recording is what has to hide the
    // row this time.
    reminders_.present(reminder);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(spinUntil(
        [&] {
            // The test clock moves only when told to, so each poll pushes it on by 0.05 seconds.
            // Work on the way to stopping that waits on this clock could otherwise never finish.
            clock_->advance(0.05);
            return status_.state() != RecordingState::recording;
        },
        60000));
    // A reminder left over once the recording ended shows nothing.
    EXPECT_FALSE(ended->isVisible());
    EXPECT_EQ(toggle->variant(), CorvelButtonVariant::primary);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Start recording"));
}

TEST_F(SidebarStandInTest, MissingCaptureShowsTheStartIssueWithItsGrantUntilItIsGranted) {
    signIn(monthlyEntitlement(36000, 600));
    // No recording view model: the capture grant changes only when the test says so.
    ASSERT_FALSE(permissionStatus_.hasAudioCapturePermission());
    // Passing false keeps the view model from being built; its probe could otherwise change the
    // grant behind the test's back.
    MeetingNotesNavigationSidebar& sidebar = openSidebar(false);
    settle(); // the row's layout
    MeetingNotesStartIssueRow& issue = *sidebar.startIssueRow();
    ASSERT_TRUE(issue.isVisible());
    // The issue row and the disabled record button belong together: one gives the reason for the
    // other.
    EXPECT_FALSE(sidebar.recordingButton()->recordButton()->isEnabled());
    EXPECT_EQ(issue.messageLabel()->text(),
              QStringLiteral("Corvel needs access to system audio to record meetings."));
    ASSERT_TRUE(issue.grantButton()->isVisible());
    EXPECT_EQ(issue.grantButton()->accessibleName(), QStringLiteral("Grant access"));
    QTest::mouseClick(issue.grantButton(), Qt::LeftButton);
    // The click is reported but grants nothing, so the row is still there for the checks and the
    // screenshot below.
    EXPECT_EQ(grants_, 1);
    EXPECT_THAT(accessibilityFaults(sidebar), IsEmpty());
    EXPECT_THAT(clippedTextFaults(sidebar), IsEmpty());
    EXPECT_TRUE(
        Screenshots::save(sidebar, QStringLiteral("sidebar"), QStringLiteral("start-issue-en"), false));

    // No settling follows these changes, so the row and the button have to react within the setter
    // call, and in both directions.
    permissionStatus_.setHasAudioCapturePermission(true);
    EXPECT_FALSE(issue.isVisible());
    EXPECT_TRUE(sidebar.recordingButton()->recordButton()->isEnabled());
    permissionStatus_.setHasAudioCapturePermission(false);
    EXPECT_TRUE(issue.isVisible());
}

TEST_F(SidebarStandInTest, UpgradeLinkStandsInOnlyForAnAllowedPageOfAnUpgradablePlan) {
    // Telemetry has to be on, because the cases below count the events a click records.
    AppTelemetry::shared().configure(true);
    // Starts with time left, so the first case already has to turn an open sidebar from recording
    // to the upgrade link.
    signIn(monthlyEntitlement(36000, 600));
    MeetingNotesNavigationSidebar& sidebar = openSidebar();
    MeetingNotesRecordingButton& button = *sidebar.recordingButton();
    const QString monthReached =
        QStringLiteral("You have used all recording time of your plan for this month.");
    EXPECT_EQ(button.upgradeButton()->leadingIcon(),
              CorvelButton::LeadingIcon(QStringLiteral("arrow.up.circle")));
    struct Case {
        const char* name;
        QJsonObject entitlement;
        bool link;
    };
    // Each case has its month used up. They differ in plan and page, and the link needs both a
    // plan that can be upgraded and a page fit for a browser.
    const Case cases[] = {
        {"free with a web page",
         usedUpMonth(QStringLiteral("free"), QStringLiteral("https://corvel.test/pricing")), true},
        {"pro_plus", usedUpMonth(QStringLiteral("pro_plus"), QStringLiteral("https://corvel.test/pricing")),
         false},
        {"pro", usedUpMonth(QStringLiteral("pro"), QStringLiteral("https://corvel.test/pricing")), false},
        {"lite without a page", usedUpMonth(QStringLiteral("lite"), std::nullopt), false},
        // A page the system would open as a file or another program is never offered.
        {"free with a file address",
         usedUpMonth(QStringLiteral("free"), QStringLiteral("file:///etc/passwd")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entitle(c.entitlement);
        opener_.opened.clear();
        // Taken after the entitlement refresh, so anything recorded during the refresh is not
        // blamed on the click.
        const qsizetype eventsBefore = telemetry_.client().events.size();
        EXPECT_EQ(button.upgradeButton()->isVisible(), c.link);
        // The two buttons take each other's place; exactly one of them shows in each case.
        EXPECT_EQ(button.recordButton()->isVisible(), !c.link);
        if (c.link) {
            QTest::mouseClick(button.upgradeButton(), Qt::LeftButton);
            EXPECT_EQ(opener_.opened, QList<QUrl>{QUrl(QStringLiteral("https://corvel.test/pricing"))});
            // Asserted before the last event is read, because reading it from an empty list would
            // be invalid.
            ASSERT_EQ(telemetry_.client().events.size(), eventsBefore + 1);
            EXPECT_EQ(telemetry_.client().events.last().name, QStringLiteral("plans_opened"));
        } else {
            EXPECT_FALSE(button.recordButton()->isEnabled());
            EXPECT_EQ(button.recordTitle(), monthReached);
            EXPECT_EQ(button.recordButton()->accessibleName(), monthReached);
            // The button is visible but disabled, so the click must open no page, record no event
            // and start no recording.
            QTest::mouseClick(button.recordButton(), Qt::LeftButton);
            EXPECT_TRUE(opener_.opened.isEmpty());
            EXPECT_EQ(telemetry_.client().events.size(), eventsBefore);
            EXPECT_EQ(status_.state(), RecordingState::idle);
        }
    }
}

TEST_F(SidebarStandInTest, FooterNamesTheAllowanceAndTurnsRedWhenItIsUsedUp) {
    // 36000 minus 35000 leaves 1000 seconds, about 16.7 minutes, which the footer shows as 17.
    signIn(monthlyEntitlement(36000, 35000));
    MeetingNotesNavigationSidebar& sidebar = openSidebar();
    MeetingNotesAccountMenu& footer = *sidebar.accountMenu();
    ASSERT_TRUE(footer.isSignedInForm());
    EXPECT_EQ(footer.statusLabel()->text(), QStringLiteral("17 min left this month"));
    EXPECT_FALSE(footer.accountStatus().exhausted);
    EXPECT_TRUE(footer.planBadge()->isVisible());
    EXPECT_EQ(footer.accessibleName(), QStringLiteral("demo@corvel.test"));
    // Remembered while time is left, to show later that the warning colour really differs from the
    // usual one.
    const QColor muted = footer.statusLabel()->palette().color(QPalette::WindowText);

    // 120 seconds over the limit. The remaining time stops at 0 minutes instead of going negative.
    entitle(monthlyEntitlement(3600, 3720));
    EXPECT_TRUE(footer.accountStatus().exhausted);
    EXPECT_TRUE(footer.statusLabel()->text().startsWith(QStringLiteral("Limit reached")));
    EXPECT_THAT(footer.accessibleDescription().toStdString(),
                ::testing::HasSubstr("0 min left this month. Opens your account settings"));
    // The expected colour is looked up from the footer's own palette, so the check does not
    // hard-code a shade.
    EXPECT_EQ(footer.statusLabel()->palette().color(QPalette::WindowText),
              CorvelTheme::color(CorvelTheme::Role::error, footer.palette()));
    EXPECT_NE(footer.statusLabel()->palette().color(QPalette::WindowText), muted);
    EXPECT_EQ(footer.statusLabel()->font().weight(), QFont::Medium);

    QTest::mouseClick(&footer, Qt::LeftButton);
    EXPECT_EQ(settings_, QStringList{QStringLiteral("account")});

    const CorvelThemePalettes palettes;
    // A language chosen in the settings rewords the whole sidebar at once.
    for (const AppLanguage language :
         {AppLanguage(AppLanguage::English), AppLanguage(AppLanguage::Indonesian)}) {
        preferences_.setAppLanguage(language);
        const bool english = language == AppLanguage(AppLanguage::English);
        // The check works both ways: the English opening words must be present in English and
        // absent in Indonesian, so a text left in the old language fails.
        EXPECT_EQ(sidebar.recordingButton()->recordTitle().startsWith(QStringLiteral("You have used")),
                  english);
        EXPECT_EQ(footer.accountStatus().status.startsWith(QStringLiteral("Limit reached")), english);
        for (const bool dark : {false, true}) {
            // Either language is measured in both palettes. The last pass leaves the dark one set,
            // and TearDown puts the saved palette back.
            QApplication::setPalette(palettes.palette(dark));
            settle();
            EXPECT_THAT(clippedTextFaults(sidebar), IsEmpty());
            EXPECT_THAT(accessibilityFaults(sidebar), IsEmpty());
            EXPECT_TRUE(Screenshots::save(
                sidebar, QStringLiteral("sidebar"),
                QStringLiteral("footer-exhausted-") + QString::fromLatin1(english ? "en" : "id"), dark));
        }
    }
}

} // namespace
} // namespace corvel::test
