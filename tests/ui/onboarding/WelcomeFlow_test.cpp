/*
 * Drives the welcome flow from the sign-in wall through appearance to permissions, over the
 * account and recording parts of the shared fixture. A test usually makes the view model, starts
 * the account or signs in, and then opens the flow, which works on pointers to those parts. It
 * goes on with clicks or keys and checks the step, the rows and the stored defaults. Parts a test
 * creates itself, a notification controller or a motion source, are set in notifications_ or
 * motion_ before openFlow(), and the flow is destroyed before they are.
 */
#include "foundation/LocalizationSupport.h"
#include "platform/ApplicationActivitySource.h"
#include "platform/DesktopReduceMotion.h"
#include "platform/DesktopSettingsOpener.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "recording/RecordingViewModelFixture.h"
#include "support/FakeNotificationServer.h"
#include "support/FocusAnnouncements.h"
#include "support/OffscreenScreenRun.h"
#include "support/PrivatePulseServer.h"
#include "support/PrivateSessionBus.h"
#include "ui/FakeDesktopPortal.h"
#include "ui/design/AppearanceOptionCard.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/ReturnPressesButtons.h"
#include "ui/onboarding/AuthFormView.h"
#include "ui/onboarding/NotificationPermissionRow.h"
#include "ui/onboarding/OnboardingPermissionRow.h"
#include "ui/onboarding/OnboardingTestSupport.h"
#include "ui/onboarding/WelcomeCard.h"
#include "ui/onboarding/WelcomeFlowView.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

#include <functional>

namespace corvel {
namespace {

using test::onboardingChild;
using test::onboardingField;
using test::spinUntil;
using Kind = AccountModel::Status::Kind;

// The welcome flow over real parts: the account on the stand-in, the recording view model with its
// permission manager and presentation model, the preferences, and (when asked) notifications.
class WelcomeFlowTest : public test::RecordingViewModelFixture {
protected:
    // Environment variables belong to the whole process, so a switch set in the shell or left by
    // another test would otherwise change which methods the wall shows.
    void SetUp() override {
        RecordingViewModelFixture::SetUp();
        // Both switches unset: every method is offered.
        qunsetenv("CORVEL_ENABLE_APPLE_SIGN_IN");
        qunsetenv("CORVEL_ENABLE_GOOGLE_SIGN_IN");
    }

    // The flow points into the fixture's view model, defaults and clock, so it has to go before
    // the base class takes those down.
    void TearDown() override {
        flow_.reset();
        RecordingViewModelFixture::TearDown();
    }

    // Collects the parts afresh for each flow, so whatever a test sets in notifications_ or
    // motion_ counts only from the next openFlow(). Either may be null: without a controller there
    // is no notification row, without a motion source the full animations run.
    WelcomeFlowView::Environment welcomeEnvironment() {
        WelcomeFlowView::Environment environment;
        environment.account = &model();
        environment.preferences = &preferences_;
        environment.permissions = &permissionStatus_;
        // Read as it stands now, so makeViewModel() has to come before openFlow().
        environment.recording = viewModel_.get();
        environment.defaults = userDefaults_.get();
        environment.urlOpener = &opener_;
        environment.activity = &activity_;
        environment.systemNotifications = notifications_;
        environment.reduceMotion = motion_;
        environment.clock = clock_.get();
        return environment;
    }

    // Replaces the flow opened before, so references and child pointers taken from an earlier call
    // are dangling afterwards.
    WelcomeFlowView& openFlow(bool hasCompletedOnboarding = false, QSize size = QSize(994, 720)) {
        // Without this the new view would be built while the old one still lived, since the
        // assignment below destroys the old one last, and two flows would follow the same account
        // for a moment.
        flow_.reset();
        flow_ = std::make_unique<WelcomeFlowView>(welcomeEnvironment(), hasCompletedOnboarding);
        flow_->resize(size);
        flow_->show();
        return *flow_;
    }

    // Goes from the method chooser through the e-mail form and returns once the account is signed
    // in. The flow must be on the wall with the e-mail method offered. A failed ASSERT here leaves
    // only this helper, not the calling test, so callers check the step themselves afterwards.
    void signInOnTheWall(WelcomeFlowView& flow) {
        AuthFormView* const form = flow.authForm();
        ASSERT_NE(form, nullptr);
        onboardingChild<QAbstractButton>(*form, "authMethodButton-email")->click();
        onboardingField(*form, "authEmailField")->setText(kEmail);
        onboardingField(*form, "authPasswordField")->setText(QStringLiteral("corvel-demo"));
        onboardingChild<QAbstractButton>(*form, "authSubmitButton")->click();
        ASSERT_TRUE(spinUntil([&] { return model().status().kind() == Kind::signedIn; }));
    }

    // Finds a card by the look it stands for; null when the flow holds none, so call it only while
    // the appearance step is open.
    AppearanceOptionCard* appearanceCard(WelcomeFlowView& flow, AppAppearance appearance) {
        for (AppearanceOptionCard* const card : flow.findChildren<AppearanceOptionCard*>()) {
            if (card->appearance() == appearance) {
                return card;
            }
        }
        return nullptr;
    }

    test::OnboardingOpener opener_;
    ApplicationActivitySource activity_;
    // Points at a source that is local to a test. That test clears it, after resetting the flow,
    // before the source goes out of scope.
    const DesktopReduceMotion* motion_ = nullptr;
    // Declared after the members it points to, so it is destroyed before them even if it was not
    // reset.
    std::unique_ptr<WelcomeFlowView> flow_;
};

// Signing in moves the flow on by itself, while leaving the appearance step takes a click on the
// button. Account updates that arrive later must not send the user back or ahead.
TEST_F(WelcomeFlowTest, SigningInMovesToAppearanceThenPermissionsAndOnlyForward) {
    makeViewModel();
    // Checks for a stored session. There is none, so the account settles on signedOut, and only
    // then does the wall offer its methods.
    test::runSync(model().start());
    ASSERT_EQ(model().status().kind(), Kind::signedOut);
    WelcomeFlowView& flow = openFlow();
    EXPECT_EQ(flow.currentStep(), WelcomeStep::signIn);
    EXPECT_EQ(flow.card()->width(), WelcomeCard::kWidth);
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-sign-in-en"));

    signInOnTheWall(flow);
    EXPECT_EQ(flow.currentStep(), WelcomeStep::appearance);
    // The form goes with its step, so pointers into it should not be used from here on.
    EXPECT_EQ(flow.authForm(), nullptr);
    // Nothing stored yet: light is shown selected.
    EXPECT_TRUE(appearanceCard(flow, AppAppearance::light)->isSelected());
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-appearance-en"));
    // The choice takes effect and is stored with the click itself, not when the step is left.
    appearanceCard(flow, AppAppearance::dark)->click();
    EXPECT_EQ(preferences_.appearance(), AppAppearance::dark);
    EXPECT_EQ(userDefaults_->string(QStringLiteral("appAppearance")), QStringLiteral("dark"));
    EXPECT_TRUE(appearanceCard(flow, AppAppearance::dark)->isSelected());
    EXPECT_FALSE(appearanceCard(flow, AppAppearance::light)->isSelected());

    // A refreshed user while on a later step moves nothing.
    test::runSync(model().refreshAccount());
    EXPECT_EQ(flow.currentStep(), WelcomeStep::appearance);

    // Checked before and after the click, to show that arriving at the permissions step sets this
    // and not opening the flow.
    EXPECT_FALSE(presentation_.hasAutoRequestedOnboardingPermissions());
    onboardingChild<QAbstractButton>(flow, "welcomeContinueButton")->click();
    EXPECT_EQ(flow.currentStep(), WelcomeStep::permissions);
    EXPECT_TRUE(presentation_.hasAutoRequestedOnboardingPermissions()) << "the first arrival asks";
    EXPECT_EQ(flow.permissionRows().size(), 2) << "no notification controller, no notification row";
    test::runSync(model().refreshAccount());
    EXPECT_EQ(flow.currentStep(), WelcomeStep::permissions);

    // A restart while signed in and not finished resumes at appearance.
    WelcomeFlowView& again = openFlow(false);
    // The flow does not come back to the permissions step it was on: a new view derives its step
    // from the account and the completed flag.
    EXPECT_EQ(again.currentStep(), WelcomeStep::appearance);
}

// Keys only: Return in the password field signs in, Return on "Continue" moves on, and each step that
// opens puts the focus on its first control (the first look to choose, then the button that finishes)
// and announces it, so a screen reader says where the keys are without a Tab. Nothing else is heard on
// the way, least of all a control of the step that went.
TEST_F(WelcomeFlowTest, EachStepOpensOnItsFirstControlAnnouncedFromTheKeyboard) {
    // Qt's buttons answer to Space by themselves; the Return presses below need this filter.
    ReturnPressesButtons::install();
    makeViewModel();
    test::runSync(model().start());
    WelcomeFlowView& flow = openFlow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&flow));
    // QApplication::focusWidget() follows the active window only, so without this the focus checks
    // below would find nothing.
    QApplication::setActiveWindow(&flow);
    ASSERT_TRUE(flow.isActiveWindow());
    AuthFormView* const form = flow.authForm();
    ASSERT_NE(form, nullptr);
    onboardingChild<QAbstractButton>(*form, "authMethodButton-email")->click();
    onboardingField(*form, "authEmailField")->setText(kEmail);
    QLineEdit* const password = onboardingField(*form, "authPasswordField");
    password->setText(QStringLiteral("corvel-demo"));
    password->setFocus(Qt::TabFocusReason);

    // The controls are given as functions because the table is built on the wall, when those of
    // the later steps do not exist yet. Each is looked up when its turn comes.
    struct Step {
        const char* what;
        std::function<QWidget*()> pressed; // the control Return is pressed on
        WelcomeStep opens;
        std::function<QWidget*()> lands;
    };
    // The appearance step lands on the system card, the first of the group, even though light is
    // the look shown selected while nothing is stored.
    const Step steps[] = {
        {"sign in", [&] { return static_cast<QWidget*>(password); }, WelcomeStep::appearance,
         [&] { return static_cast<QWidget*>(appearanceCard(flow, AppAppearance::system)); }},
        {"continue", [&] { return onboardingChild<QWidget>(flow, "welcomeContinueButton"); },
         WelcomeStep::permissions, [&] { return onboardingChild<QWidget>(flow, "welcomeFinishButton"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QWidget* const pressed = step.pressed();
        ASSERT_NE(pressed, nullptr);
        pressed->setFocus(Qt::TabFocusReason);
        // Created after the setFocus() above, so that move is not recorded and the path holds only
        // what the change of step causes.
        test::FocusAnnouncements announcements;
        QTest::keyClick(pressed, Qt::Key_Return);
        // The sign-in has to be answered by the service first, so the step does not change within
        // the key press.
        ASSERT_TRUE(spinUntil([&] { return flow.currentStep() == step.opens; }));
        QWidget* const target = step.lands();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == target; }));
        // Straight there, on every platform: a control passed by on the way (the step's Back) would be
        // announced first.
        EXPECT_EQ(announcements.focusPath(), QList<QWidget*>{target});
        // The spoken names can be compared only where announcements are being listened to; the
        // focus path above is checked in either case.
        if (test::FocusAnnouncements::isListening()) {
            EXPECT_EQ(announcements.names(), QStringList{target->accessibleName()});
        }
        EXPECT_THAT(announcements.faults(), ::testing::IsEmpty());
        if (step.opens == WelcomeStep::appearance) {
            // The looks are one radio group: the arrows move between them, Tab leaves them in one stop.
            QTest::keyClick(target, Qt::Key_Right);
            EXPECT_EQ(QApplication::focusWidget(), appearanceCard(flow, AppAppearance::light));
            // Sent to the light card, where the arrow key left the focus. If each look were a tab
            // stop of its own, this could end on another card instead of the button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), onboardingChild<QWidget>(flow, "welcomeContinueButton"));
        }
    }
    // The sign-in's own work ends before the account goes with the test.
    EXPECT_TRUE(spinUntil([&] { return !model().isBusy(); }));
}

// The rows must show what the probe finds on the sound server, in both directions, and finishing
// must not depend on them: the sound row has lost its grant by the time the last button is
// clicked.
TEST_F(WelcomeFlowTest, PermissionsFollowTheSoundServerAndFinishingAlwaysCompletes) {
    // A server of the test's own with one sink and one source, so the result does not depend on
    // the devices of the machine.
    test::PrivatePulseServer& server = ownSoundServer();
    ASSERT_TRUE(
        server.start({QStringLiteral("module-null-sink sink_name=welcome_sink rate=48000 channels=2"),
                      QStringLiteral("module-sine-source source_name=welcome_mic rate=48000 frequency=440")},
                     QStringLiteral("welcome_mic"), QStringLiteral("welcome_sink")))
        << server.daemonLog().toStdString();
    // Signed in before the flow opens, so it starts at appearance and skips the wall.
    signIn();
    makeViewModel();
    // What the probe finds, not the fixture's assumption.
    permissionStatus_.setHasAudioCapturePermission(permissionManager_.hasAudioCapturePermission());
    WelcomeFlowView& flow = openFlow(false);
    ASSERT_EQ(flow.currentStep(), WelcomeStep::appearance);
    onboardingChild<QAbstractButton>(flow, "welcomeContinueButton")->click();
    ASSERT_EQ(flow.permissionRows().size(), 2);
    OnboardingPermissionRow* const sound = flow.permissionRows().at(0);
    OnboardingPermissionRow* const microphone = flow.permissionRows().at(1);
    // The grants come from checks against a running server process, hence the longer limit.
    ASSERT_TRUE(spinUntil([&] { return sound->isGranted() && microphone->isGranted(); }, 20000));
    // A granted row shows the check mark in place of its button.
    EXPECT_FALSE(sound->actionButton()->isVisible());
    EXPECT_TRUE(sound->checkMark()->isVisible());
    // Looked up through the same defaults as the flow uses, so the comparison holds in whatever
    // language they select.
    const QString granted = LocalizationSupport::localizedString(QStringLiteral("granted"), *userDefaults_);
    EXPECT_TRUE(sound->accessibleName().endsWith(QStringLiteral(". ") + granted))
        << sound->accessibleName().toStdString();
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-permissions-granted-en"));

    // The server gone, asking again finds nothing to capture.
    letPermissionChecksAnswer();
    // Stopped only after the checks under way have had their answer, so that a late one cannot
    // report the old grant.
    server.stop();
    sound->actionButton()->click(); // hidden, but the action is what "check again" runs
    ASSERT_TRUE(spinUntil([&] { return !sound->isGranted(); }, 20000));
    EXPECT_TRUE(sound->actionButton()->isVisible());

    // Finishing with nothing more granted still completes onboarding and starts detection once.
    onboardingChild<QAbstractButton>(flow, "welcomeFinishButton")->click();
    // Completion has to reach both the stored default, which a later start reads, and the status
    // object the running app uses.
    EXPECT_TRUE(userDefaults_->boolValue(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_TRUE(status_.hasCompletedOnboarding());
    EXPECT_EQ(detection_.calls.count(QStringLiteral("start")), 1);
}

// Takes the notification row through a bus with no server, one that comes and goes, and one the
// bus starts on demand. After the server comes or goes, the test emits becameActive(), which makes
// the app look again.
TEST_F(WelcomeFlowTest, NotificationRowFollowsTheServerAndEnableStartsAnActivatableOne) {
    // A bus of the test's own, where the notification server can be made activatable.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    FreedesktopNotificationCenter center(bus.connection(QStringLiteral("welcome-notifications")),
                                         QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
    SystemNotificationController controller(center, *userDefaults_);
    // An empty opener, so that nothing here can launch the desktop's real settings.
    controller.setSettingsOpener([] {});
    // Has to be set before openFlow(), which passes the pointer on to the view.
    notifications_ = &controller;
    signIn();
    makeViewModel();
    WelcomeFlowView& flow = openFlow(false);
    onboardingChild<QAbstractButton>(flow, "welcomeContinueButton")->click();
    // With a controller the notification row is added as the third, after sound and microphone.
    ASSERT_EQ(flow.permissionRows().size(), 3);
    auto* const row = qobject_cast<NotificationPermissionRow*>(flow.permissionRows().at(2));
    ASSERT_NE(row, nullptr);
    // The private bus has no server yet, so the first check ends in denied. The wait keeps the row
    // from being read before that answer.
    ASSERT_TRUE(spinUntil(
        [&] { return controller.authorizationState() == SystemNotificationAuthorizationState::denied; }));
    EXPECT_FALSE(row->isGranted());
    // The button depends on the desktop the test runs on: it opens the settings where a tool for
    // them is found and otherwise asks for the permission.
    const QString expectedAction = LocalizationSupport::localizedString(
        DesktopSettingsOpener::isAvailable()
            ? QStringLiteral("open_settings")
            : QStringLiteral("meeting_detection_native_notifications_enable"),
        *userDefaults_);
    EXPECT_EQ(row->actionButton()->text(), expectedAction);
    // Heard alone, "Turn on" would not say what it turns on: the row's title goes with it.
    EXPECT_EQ(
        row->actionButton()->accessibleName(),
        expectedAction + QStringLiteral(": ") +
            LocalizationSupport::localizedString(QStringLiteral("permission_notifications"), *userDefaults_));
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-permissions-denied-en"));

    // A server that comes meanwhile shows once the app is active again.
    {
        // The enclosing block sets how long the server lives. Leaving it takes the server off the
        // bus, and the next becameActive() has to notice that.
        test::FakeNotificationServer server(QStringLiteral("welcome-fake-notify"), bus.address());
        ASSERT_TRUE(server.start());
        Q_EMIT activity_.becameActive();
        ASSERT_TRUE(spinUntil([&] { return row->isGranted(); }));
        EXPECT_FALSE(row->actionButton()->isVisible());
    }
    Q_EMIT activity_.becameActive();
    ASSERT_TRUE(spinUntil([&] { return !row->isGranted(); }));

    // Activatable: the probe already counts it; "enable" has the bus start it.
    ASSERT_TRUE(bus.addActivatableService(QStringLiteral("org.freedesktop.Notifications"),
                                          test::PrivateSessionBus::notificationServerCommand()));
    // Asks the controller directly, because on a desktop with a settings tool the row's button
    // offers the settings instead.
    controller.requestAuthorization();
    // The bus has to start a process before the request can succeed, hence the longer limit.
    ASSERT_TRUE(spinUntil([&] { return row->isGranted(); }, 20000));
    // The center and the controller are locals and would be gone by the time TearDown() resets the
    // flow, so the view has to go here, while they still exist.
    flow_.reset();
    notifications_ = nullptr;
}

// The desktop has no notification server, none the bus could start, and no settings tool we know:
// "Turn on" asks, the bus refuses, and the row shows the refusal instead of a button that does nothing.
TEST_F(WelcomeFlowTest, TurningOnWithNoNotificationServiceShowsTheRefusal) {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // With a desktop it does not know, the settings opener has no tool to offer, so the row's
    // button asks for the permission.
    qputenv("XDG_CURRENT_DESKTOP", "X-Unknown");
    // Runs on every way out of the test, also when a failed ASSERT returns early, so the made-up
    // desktop name does not reach the tests after it.
    const auto restore = qScopeGuard([&desktop] { qputenv("XDG_CURRENT_DESKTOP", desktop); });
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    FreedesktopNotificationCenter center(bus.connection(QStringLiteral("welcome-refused")),
                                         QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
    SystemNotificationController controller(center, *userDefaults_);
    notifications_ = &controller;
    signIn();
    makeViewModel();
    WelcomeFlowView& flow = openFlow(false);
    onboardingChild<QAbstractButton>(flow, "welcomeContinueButton")->click();
    ASSERT_EQ(flow.permissionRows().size(), 3);
    auto* const row = qobject_cast<NotificationPermissionRow*>(flow.permissionRows().at(2));
    ASSERT_NE(row, nullptr);
    // Denied and refused are different states: denied means no server was found, refused that a
    // request was made and failed. Only the second replaces the button with the label, so the
    // button must still be there at this point.
    ASSERT_TRUE(spinUntil(
        [&] { return controller.authorizationState() == SystemNotificationAuthorizationState::denied; }));
    ASSERT_TRUE(row->actionButton()->isVisible()) << "nothing was asked yet";
    EXPECT_FALSE(row->refusalLabel()->isVisible());

    row->actionButton()->click();
    // The bus gives its answer some time after the click, so the label cannot be expected at once.
    ASSERT_TRUE(spinUntil([&] { return row->refusalLabel()->isVisible(); }, 20000))
        << "the row still offers " << row->actionButton()->text().toStdString();
    EXPECT_FALSE(row->actionButton()->isVisible());
    // Compared with the English word itself, so this relies on English being the language in
    // effect.
    EXPECT_EQ(row->refusalLabel()->text(), QStringLiteral("Blocked"));
    // The refusal takes the place of the state in the spoken summary too, so it is not only seen.
    EXPECT_TRUE(row->accessibleName().endsWith(QStringLiteral(". Blocked")))
        << row->accessibleName().toStdString();
    EXPECT_FALSE(row->isGranted());
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-permissions-refused-en"));

    // A server the desktop gets later shows once the app is active again.
    test::FakeNotificationServer server(QStringLiteral("welcome-refused-notify"), bus.address());
    ASSERT_TRUE(server.start());
    Q_EMIT activity_.becameActive();
    ASSERT_TRUE(spinUntil([&] { return row->isGranted(); }));
    EXPECT_FALSE(row->refusalLabel()->isVisible());
    // The refusal is dropped in the controller as well, not just hidden in the row.
    EXPECT_FALSE(controller.requestRefused());
    // The view is destroyed while the controller it points to still exists.
    flow_.reset();
    notifications_ = nullptr;
}

// Follows a new account from registration to the end of onboarding, with a picture of each screen,
// so that the Indonesian texts are checked for clipping as well.
TEST_F(WelcomeFlowTest, ANewUsersRoadInIndonesian) {
    // Stored before the view model and the flow are built, so that their texts come up in this
    // language from the start.
    userDefaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    QUrl mailedLink;
    // Takes the place of the mailbox: the link the service would send is kept here and put into
    // the verification field further down.
    service_->data().verificationMailed = [&](const QString&, const QUrl& link) { mailedLink = link; };
    makeViewModel();
    test::runSync(model().start());
    WelcomeFlowView& flow = openFlow();
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-sign-in-id"));
    AuthFormView* const form = flow.authForm();
    ASSERT_NE(form, nullptr);
    onboardingChild<QAbstractButton>(*form, "authMethodButton-email")->click();
    // Turns the form from signing in to registering; the same fields and submit button serve both.
    onboardingChild<QAbstractButton>(*form, "authModeSwitch")->click();
    const QString address = QStringLiteral("baru@corvel.test");
    onboardingField(*form, "authEmailField")->setText(address);
    onboardingField(*form, "authPasswordField")->setText(QStringLiteral("kata-sandi-🇮🇩"));
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-register-id"));
    onboardingChild<QAbstractButton>(*form, "authSubmitButton")->click();
    // Registering does not sign in by itself. The account waits for the mailed link, and the form
    // shows a screen for that.
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == Kind::awaitingEmailCompletion; }));
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-email-link-id"));
    // Goes back to the sign-in form. Nothing is typed again before the next submit, so the form
    // has to have kept the address and the password.
    onboardingChild<QAbstractButton>(*form, "authSignInInstead")->click();
    onboardingChild<QAbstractButton>(*form, "authSubmitButton")->click();
    // The password is right but the address is not confirmed yet, so the sign-in stops at
    // verification.
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == Kind::awaitingVerification; }));
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-verify-id"));
    // Shows that the callback above has run; otherwise the field below would be given an empty
    // text.
    ASSERT_TRUE(mailedLink.isValid());
    onboardingField(*form, "authVerificationField")->setText(mailedLink.toString());
    onboardingChild<QAbstractButton>(*form, "authVerifyButton")->click();
    // Pasting the link completes the sign-in, and the flow leaves the wall without another click.
    ASSERT_TRUE(spinUntil([&] { return flow.currentStep() == WelcomeStep::appearance; }));
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-appearance-id"));
    appearanceCard(flow, AppAppearance::light)->click();
    EXPECT_EQ(userDefaults_->string(QStringLiteral("appAppearance")), QStringLiteral("light"));
    onboardingChild<QAbstractButton>(flow, "welcomeContinueButton")->click();
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-permissions-id"));
    onboardingChild<QAbstractButton>(flow, "welcomeFinishButton")->click();
    EXPECT_TRUE(status_.hasCompletedOnboarding());
}

// Makes the same move from appearance to permissions twice, once with animations on and once with
// them off, opening a new flow each time.
TEST_F(WelcomeFlowTest, AStepFadesInUnlessTheDesktopAsksForLessMotion) {
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    // Set before the loop, since each openFlow() hands it to the new view.
    motion_ = &motion;
    signIn();
    makeViewModel();
    for (const bool animations : {true, false}) {
        portal.setEnableAnimations(animations);
        // Waits for the source to agree with the portal before the flow opens: reduceMotion() must
        // be false when animations are true, and the other way round. The source is not refreshed
        // by hand here, so this covers its first reading too.
        ASSERT_TRUE(spinUntil([&] { return motion.reduceMotion() == !animations; }));
        WelcomeFlowView& flow = openFlow(false);
        ASSERT_EQ(flow.currentStep(), WelcomeStep::appearance);
        onboardingChild<QAbstractButton>(flow, "welcomeContinueButton")->click();
        ASSERT_EQ(flow.currentStep(), WelcomeStep::permissions);
        // Asked right after the click, with no event loop run in between, so a fade that started
        // cannot have ended yet.
        EXPECT_EQ(flow.isFadingStep(), animations) << "animations " << animations;
        // The permission rows follow the same setting.
        flow.permissionRows().at(1)->setGranted(false);
        // The withdrawal just before makes this a new grant even if the row was granted when the
        // step opened.
        flow.permissionRows().at(1)->setGranted(true);
        EXPECT_EQ(flow.permissionRows().at(1)->grantAnimation()->duration(),
                  animations ? OnboardingPermissionRow::kGrantMs : OnboardingPermissionRow::kReducedGrantMs);
    }
    // The motion source is local to this test, so the view that points to it goes first.
    flow_.reset();
    motion_ = nullptr;
}

// The card keeps its fixed width in both windows. In the low one its height has to overflow into
// the scroll area and not be squeezed; in the tall one the spare height is shared above and below.
TEST_F(WelcomeFlowTest, ALowWindowScrollsTheCardAndATallOneCentresIt) {
    makeViewModel();
    test::runSync(model().start());
    WelcomeFlowView& low = openFlow(false, QSize(700, 420));
    // The scroll range is known only after the layout has run, so it is waited for.
    EXPECT_TRUE(spinUntil([&] { return low.scrollArea()->verticalScrollBar()->maximum() > 0; }))
        << low.height() << " " << low.card()->height();
    EXPECT_EQ(low.card()->width(), WelcomeCard::kWidth);
    WelcomeFlowView& tall = openFlow(false, QSize(994, 1200));
    EXPECT_TRUE(spinUntil([&] { return tall.height() == 1200; }));
    // The scroll area lays its content out over a few posted layout requests after the resize.
    const auto centred = [&tall] {
        // With a viewport 1200 high, the card's centre may lie from 598 to 602. The scroll range
        // must be zero as well, as only then can the card's position in the content be measured
        // against the viewport.
        const int viewport = tall.scrollArea()->viewport()->height();
        return tall.scrollArea()->verticalScrollBar()->maximum() == 0 &&
               std::abs(tall.card()->geometry().center().y() - viewport / 2) <= 2;
    };
    EXPECT_TRUE(spinUntil(centred)) << tall.scrollArea()->verticalScrollBar()->maximum() << " "
                                    << tall.card()->geometry().center().y();
    // Tab walks the controls in reading order: methods, then the legal links.
    // The chain also holds what takes no focus (a control's focus ring): Tab passes it by.
    const auto nextTabStop = [](QWidget* from) {
        // The focus chain is a ring, so the walk ends at the widget it began with when nothing
        // else takes Tab, instead of running on for ever.
        QWidget* next = from->nextInFocusChain();
        // Tests the Tab bit alone, so strong focus counts as a stop as well, while click-only
        // focus does not.
        while (next != from && (next->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) {
            next = next->nextInFocusChain();
        }
        return next;
    };
    QWidget* const first = onboardingChild<QWidget>(tall, "authMethodButton-google");
    first->setFocus();
    QWidget* const second = nextTabStop(first);
    EXPECT_EQ(second, onboardingChild<QWidget>(tall, "authMethodButton-apple"));
    EXPECT_EQ(nextTabStop(second), onboardingChild<QWidget>(tall, "authMethodButton-email"));
}

// The flow is opened before the account starts, so the wall is seen while the session check is
// still open; the same view then has to follow the result.
TEST_F(WelcomeFlowTest, TheWallShowsTheSessionCheckAndFollowsTheMethodSwitches) {
    makeViewModel();
    // Before the stored session is checked: the wall with the small indicator only.
    WelcomeFlowView& checking = openFlow();
    EXPECT_EQ(checking.currentStep(), WelcomeStep::signIn);
    ASSERT_NE(checking.authForm(), nullptr);
    EXPECT_EQ(checking.authForm()->screen(), AuthFormView::Screen::checking);
    EXPECT_TRUE(onboardingChild<QWidget>(checking, "authCheckingIndicator")->isVisible());
    // No session is found, and the open form changes to the chooser without the flow being opened
    // again.
    test::runSync(model().start());
    EXPECT_EQ(checking.authForm()->screen(), AuthFormView::Screen::chooser);

    // Both providers switched off: the e-mail form at once, with no way back to a chooser.
    qputenv("CORVEL_ENABLE_APPLE_SIGN_IN", "off");
    // Written differently from the switch above on purpose of coverage: a word and a digit both
    // switch a method off, and blanks around the value do not matter.
    qputenv("CORVEL_ENABLE_GOOGLE_SIGN_IN", " 0 ");
    WelcomeFlowView& emailOnly = openFlow();
    // Cleared as soon as the view is built, ahead of the ASSERT below, so that a failure cannot
    // leave the switches set for later tests. The checks that follow show that the view keeps what
    // it read when it was built.
    qunsetenv("CORVEL_ENABLE_APPLE_SIGN_IN");
    qunsetenv("CORVEL_ENABLE_GOOGLE_SIGN_IN");
    ASSERT_NE(emailOnly.authForm(), nullptr);
    EXPECT_EQ(emailOnly.authForm()->screen(), AuthFormView::Screen::email);
    // Without a chooser the way back is not created at all, rather than just hidden.
    EXPECT_EQ(onboardingChild<QWidget>(emailOnly, "authBackToChooser"), nullptr);
    test::checkOnboardingScreen(emailOnly, QStringLiteral("welcome-email-only-en"));
}

// Takes the three steps' pictures at twice the pixel density, where clipped text and focus rings
// are checked again.
TEST_F(WelcomeFlowTest, ScreensAtPixelRatioTwo) {
    // In the ordinary run current() is empty, so the test starts itself again on an offscreen
    // screen of 994 by 720 at ratio 2 and returns. In that second run current() is set, and the
    // body below is carried out.
    if (!test::OffscreenScreenRun::current()) {
        test::OffscreenScreenRun::runCurrentTest({{994, 720}, 2});
        return;
    }
    makeViewModel();
    test::runSync(model().start());
    WelcomeFlowView& flow = openFlow(false, QSize(994, 720));
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-sign-in-en"));
    signInOnTheWall(flow);
    // Ends the test here if the sign-in helper failed, since its own ASSERTs do not stop the
    // caller.
    ASSERT_EQ(flow.currentStep(), WelcomeStep::appearance);
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-appearance-en"));
    onboardingChild<QAbstractButton>(flow, "welcomeContinueButton")->click();
    test::checkOnboardingScreen(flow, QStringLiteral("welcome-permissions-en"));
}

} // namespace
} // namespace corvel
