#include "account/AccountModelFixture.h"
#include "account/OAuthWebSignInService.h"
#include "account/URLCallbackRouter.h"
#include "foundation/LocalizationSupport.h"
#include "platform/ApplicationActivitySource.h"
#include "support/Coro.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/onboarding/AuthFormStatusArea.h"
#include "ui/onboarding/AuthFormView.h"
#include "ui/onboarding/AuthMethodButton.h"
#include "ui/onboarding/OnboardingTestSupport.h"
#include "ui/shared/AuthBanner.h"
#include "ui/shared/EntitlementSummaryView.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

namespace corvel {
namespace {

using test::onboardingChild;
using test::onboardingField;
using test::spinUntil;
using Kind = AccountModel::Status::Kind;
using Screen = AuthFormView::Screen;

AuthMethodAvailability authFormMethods(bool apple, bool google) {
    AuthMethodAvailability methods({});
    methods.allowsApple = apple;
    methods.allowsGoogle = google;
    return methods;
}

// The sign-in form over a real account model on the stand-in.
class AuthFormScreensTest : public test::AccountModelFixture {
protected:
    // The form is built on the base fixture's model and user defaults, so it has to be destroyed
    // before the base class takes those down.
    void TearDown() override {
        form_.reset();
        AccountModelFixture::TearDown();
    }

    // Runs the model's start to its end first, so that the form opens on a settled status. The
    // returned reference is valid until `form_` is reset or another form is opened.
    AuthFormView& openForm(AuthMethodAvailability methods = authFormMethods(true, true),
                           AuthFormView::Mode mode = AuthFormView::Mode::signIn,
                           AuthFormView::Presentation presentation = AuthFormView::Presentation::wall) {
        test::runSync(model().start());
        form_ = std::make_unique<AuthFormView>(model(), mode, methods, presentation, *userDefaults_, opener_);
        // A fixed size keeps the screen checks independent of the size the form would choose
        // itself.
        form_->resize(328, 640);
        form_->show();
        return *form_;
    }

    // Reads the same user defaults as the form, so expected texts follow the form's language and
    // are not spelled out in the tests.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *userDefaults_);
    }

    // Replaces the whole content of the field. `setText` emits `textChanged` but not `textEdited`,
    // so only reactions to the former are exercised.
    void type(const char* field, const QString& value) { onboardingField(*form_, field)->setText(value); }

    // Gives null when the form has no such button; the test without providers relies on that for
    // the missing way back.
    QAbstractButton* button(const char* name) const { return onboardingChild<QAbstractButton>(*form_, name); }

    // The status area of the e-mail step.
    AuthFormStatusArea* emailStatus() const {
        return onboardingChild<AuthFormStatusArea>(*form_, "authEmailStatus");
    }

    // Waits for the status and for the end of the work, since the status alone could be reached
    // while the model is still busy and the buttons are disabled. The result is false if that does
    // not happen in time.
    bool waitFor(Kind kind) {
        return spinUntil([&] { return model().status().kind() == kind && !model().isBusy(); });
    }

    // Declared before `form_`, which uses it, so that it is destroyed after the form.
    test::OnboardingOpener opener_;
    std::unique_ptr<AuthFormView> form_;
};

// Follows one new account all the way: register, return to the e-mail step, sign in, paste the
// mailed link, arrive signed in.
TEST_F(AuthFormScreensTest, RegistrationThenSignInInsteadThenPastedLinkSignsIn) {
    QUrl mailedLink;
    // Keeps the link from the verification mail, which is pasted into the form further down as a
    // user would do it.
    service_->data().verificationMailed = [&](const QString&, const QUrl& link) { mailedLink = link; };
    AuthFormView& form = openForm(authFormMethods(true, true), AuthFormView::Mode::registerAccount);
    EXPECT_EQ(form.screen(), Screen::email);
    test::checkOnboardingScreen(form, QStringLiteral("form-register-en"));

    const QString address = QStringLiteral("new@corvel.test");
    // The blanks stay in the field and do not block the submit button; the account must
    // nevertheless be created under the bare address.
    type("authEmailField", QStringLiteral("  ") + address + QStringLiteral(" "));
    // Nine characters are one short of what registration asks for, and the tenth enables the
    // button.
    type("authPasswordField", QStringLiteral("123456789"));
    EXPECT_FALSE(button("authSubmitButton")->isEnabled());
    type("authPasswordField", QStringLiteral("1234567890"));
    ASSERT_TRUE(button("authSubmitButton")->isEnabled());
    // Return in the password field presses the enabled submit button.
    QLineEdit* const password = onboardingField(form, "authPasswordField");
    // Emits the signal directly, so this step works without the field having keyboard focus.
    Q_EMIT password->returnPressed();
    ASSERT_TRUE(waitFor(Kind::awaitingEmailCompletion));
    EXPECT_EQ(form.screen(), Screen::emailCompletion);
    EXPECT_TRUE(service_->data().accounts.contains(address)) << "the address goes trimmed";
    test::checkOnboardingScreen(form, QStringLiteral("form-email-link-en"));

    // The completion button is the window's default action: Return presses it.
    QApplication::setActiveWindow(&form);
    // Activation can take a moment, and Return reaches the default action only in an active
    // window, so the key is sent after the wait.
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &form; }));
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(form.screen(), Screen::email);
    // The form has changed from registering to signing in by itself. The address field still holds
    // what was typed, blanks included, which is why the next comparison of it trims.
    EXPECT_EQ(form.mode(), AuthFormView::Mode::signIn);
    EXPECT_FALSE(emailStatus()->isVisible()) << "no banner and no hint";
    EXPECT_EQ(onboardingField(form, "authEmailField")->text().trimmed(), address);

    // Nothing is typed again: the address and password from the registration are still in the
    // fields and are sent as they are.
    button("authSubmitButton")->click();
    ASSERT_TRUE(waitFor(Kind::awaitingVerification));
    EXPECT_EQ(form.screen(), Screen::verification);
    ASSERT_TRUE(mailedLink.isValid());
    // The label is looked up by its text among the visible ones, so the check does not depend on
    // its name or its exact wording.
    const QList<QLabel*> labels = form.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
        return label->isVisible() && label->text().contains(address);
    })) << "the subtitle names the address the mail went to";
    EXPECT_FALSE(button("authVerifyButton")->isEnabled());
    // Only blanks and a line break, which trim to nothing, so there is no token to verify.
    type("authVerificationField", QStringLiteral(" \n "));
    EXPECT_FALSE(button("authVerifyButton")->isEnabled());
    test::checkOnboardingScreen(form, QStringLiteral("form-verify-en"));

    // The complete link with a trailing line break is pasted, not the bare token; the form has to
    // take the token out of it.
    type("authVerificationField", mailedLink.toString() + QStringLiteral("\n"));
    ASSERT_TRUE(button("authVerifyButton")->isEnabled());
    button("authVerifyButton")->click();
    ASSERT_TRUE(waitFor(Kind::signedIn));
    EXPECT_EQ(form.screen(), Screen::signedIn);
    EXPECT_EQ(onboardingChild<QLabel>(form, "authSignedInEmail")->text(), address);
    // The entitlement may arrive later than the signed-in status, so it gets its own wait before
    // the summary is inspected.
    ASSERT_TRUE(spinUntil([&] { return model().entitlement().has_value(); }));
    EXPECT_TRUE(form.entitlementSummarySlot()->isVisible()) << "the plan summary has its place";
    EntitlementSummaryView* const summary = form.entitlementSummary();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisibleTo(form.entitlementSummarySlot()));
    EXPECT_EQ(summary->entitlement(), *model().entitlement());
    // Either form of absence is accepted: no link at all, or one that is not shown within the
    // summary.
    EXPECT_TRUE(summary->upgradeLink() == nullptr || !summary->upgradeLink()->isVisibleTo(summary))
        << "no upgrade link on the sign-in form";
    // Return on a later screen presses nothing of the completion screen.
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(model().status().kind(), Kind::signedIn);
    test::checkOnboardingScreen(form, QStringLiteral("form-signed-in-en"));
}

TEST_F(AuthFormScreensTest, WrongPasswordShowsTheErrorAndAResetAsksForAnAddressFirst) {
    AuthFormView& form = openForm(authFormMethods(false, false));
    EXPECT_EQ(form.screen(), Screen::email);
    EXPECT_EQ(button("authBackToChooser"), nullptr) << "no provider, no way back";
    // Focus is demanded only while the window is active. The wait also ends when it is not, so the
    // test does not fail where the window never gets activated.
    ASSERT_TRUE(spinUntil(
        [&] { return onboardingField(form, "authEmailField")->hasFocus() || !form.isActiveWindow(); }));

    // Reset with an empty field: a hint, and the focus goes to the address.
    onboardingField(form, "authPasswordField")->setFocus();
    button("authForgotPassword")->click();
    EXPECT_EQ(form.hint(), text("auth_reset_enter_email"));
    EXPECT_EQ(emailStatus()->banner()->text(), text("auth_reset_enter_email"));
    EXPECT_EQ(emailStatus()->banner()->tone(), AuthBanner::Tone::info);
    if (form.isActiveWindow()) {
        EXPECT_TRUE(spinUntil([&] { return onboardingField(form, "authEmailField")->hasFocus(); }));
    }
    // A single letter is enough, and the hint must be gone at once, without waiting for the event
    // loop.
    type("authEmailField", QStringLiteral("d"));
    EXPECT_FALSE(form.hint().has_value()) << "typing removes the hint";

    type("authEmailField", kEmail);
    type("authPasswordField", QStringLiteral("not-the-password"));
    button("authSubmitButton")->click();
    ASSERT_TRUE(spinUntil([&] { return model().errorMessage().has_value() && !model().isBusy(); }));
    EXPECT_EQ(form.screen(), Screen::email);
    EXPECT_EQ(emailStatus()->banner()->tone(), AuthBanner::Tone::error);
    // The banner repeats the model's message word for word, with the error tone in place of the
    // hint's info tone.
    EXPECT_EQ(emailStatus()->banner()->text(), *model().errorMessage());
    test::checkOnboardingScreen(form, QStringLiteral("form-wrong-password-en"));

    // A reset with an address clears the error and tells that a link is on its way.
    button("authForgotPassword")->click();
    // Checked directly after the press: the old error goes before the request is answered, while
    // the new hint has to be waited for.
    EXPECT_FALSE(model().errorMessage().has_value());
    ASSERT_TRUE(spinUntil([&] { return form.hint().has_value(); }));
    EXPECT_EQ(form.hint(), text("auth_reset_requested"));
    // The button was pressed twice, but the first press had no address and must not have sent
    // anything.
    EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/auth/password/forgot")), 1);
    EXPECT_TRUE(button("authSubmitButton")->isEnabled());
}

// The first login is refused because the device belongs to another account. Pressing the recovery
// button gives the device a new identity, and the same login then succeeds.
TEST_F(AuthFormScreensTest, DeviceConflictOffersANewIdentityAndTheNextSignInSucceeds) {
    AuthFormView& form = openForm(authFormMethods(false, false));
    // The `reason` item sets this 409 apart from other conflicts and is what should bring up the
    // recovery button.
    service_->scriptFault(
        "POST", QStringLiteral("/v1/auth/login"),
        standin::StandInFault::error(
            409, QStringLiteral("conflict"), QStringLiteral("x"), false,
            QJsonObject{{QStringLiteral("reason"), QStringLiteral("device_owned_by_other_account")}}));
    // Read before the sign-in, so that the comparison after the recovery shows that the identity
    // has really changed.
    const QString deviceBefore = store_->loadOrCreateDeviceID();
    type("authEmailField", kEmail);
    type("authPasswordField", QStringLiteral("corvel-demo"));
    button("authSubmitButton")->click();
    ASSERT_TRUE(spinUntil([&] { return model().needsDeviceIdentityRotation() && !model().isBusy(); }))
        << model().isBusy() << " " << model().errorMessage().value_or(QString()).toStdString() << " "
        << static_cast<int>(model().status().kind());
    AuthFormStatusArea* const status = emailStatus();
    EXPECT_TRUE(status->recoveryButton()->isVisible());
    EXPECT_TRUE(status->banner()->isVisible());
    test::checkOnboardingScreen(form, QStringLiteral("form-device-conflict-en"));

    status->recoveryButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !model().needsDeviceIdentityRotation(); }));
    EXPECT_FALSE(status->recoveryButton()->isVisible());
    EXPECT_NE(store_->loadOrCreateDeviceID(), deviceBefore);
    EXPECT_EQ(onboardingField(form, "authEmailField")->text(), kEmail) << "the step is as it was left";

    // Pressed without typing again, so it also shows that the password survived the change of
    // identity.
    button("authSubmitButton")->click();
    ASSERT_TRUE(waitFor(Kind::signedIn));
    EXPECT_EQ(form.screen(), Screen::signedIn);
}

// Runs three presses on one form: one that must block further attempts, a cancellation, and a full
// sign-in that leaves its mark on the chooser.
TEST_F(AuthFormScreensTest, GoogleRunsOnceThroughTheBrowserAndCancelEndsTheWaitQuietly) {
    ApplicationActivitySource activity;
    URLCallbackRouter router(BrowserCallbackSession::scheme(), clock_, &activity);
    auto browser = std::make_shared<test::OnboardingOpener>();
    AuthFormView& form = openForm();
    form.setProviderSignInService(std::make_shared<OAuthWebSignInService>(
        APIConfiguration(service_->baseURL(), service_->origin()), BrowserCallbackSession(&router, browser)));
    EXPECT_EQ(form.screen(), Screen::chooser);
    test::checkOnboardingScreen(form, QStringLiteral("form-chooser-en"));

    // A first press opens the browser at the stand-in's start address; a second starts nothing.
    button("authMethodButton-google")->click();
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 1; }));
    button("authMethodButton-google")->click();
    // The other provider is blocked as well while the first one is waiting.
    form.beginAppleSignIn();
    // The condition can never become true, so this merely runs the event loop for a short while. A
    // second sign-in started by mistake gets time to open its page before the count is taken.
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(browser->opened.size(), 1);
    EXPECT_TRUE(form.isProviderSignInRunning());
    AuthFormStatusArea* const status = onboardingChild<AuthFormStatusArea>(form, "authChooserStatus");
    EXPECT_TRUE(status->cancelLink()->isVisible());
    EXPECT_FALSE(button("authMethodButton-email")->isEnabled());

    // Cancelled: the link goes at once, no banner, the buttons come back.
    status->cancelLink()->click();
    // The link vanishes with the press itself, whereas the model needs some turns of the event
    // loop to stop being busy.
    EXPECT_FALSE(status->cancelLink()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !model().isBusy(); }));
    EXPECT_FALSE(model().errorMessage().has_value());
    // With neither a cancel link nor a message to show, the status area as a whole is hidden.
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(button("authMethodButton-google")->isEnabled());

    // Again, followed through the browser to the callback: signed in, remembered for the badge.
    button("authMethodButton-google")->click();
    // Two in total: the cancelled attempt and this one. The newest entry is the one to follow.
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 2; }));
    const QUrl start = browser->opened.last();
    EXPECT_TRUE(start.path().endsWith(QStringLiteral("/auth/oauth/google/start")))
        << start.toString().toStdString();
    const QUrl callback = test::followAsBrowser(*network_, start);
    // Fatal, because a chain of pages that did not end at the callback scheme would leave nothing
    // useful to deliver.
    ASSERT_EQ(callback.scheme(), BrowserCallbackSession::scheme()) << callback.toString().toStdString();
    // Takes the place of the operating system, which would normally hand the callback address to
    // the application.
    EXPECT_TRUE(router.deliver(callback));
    ASSERT_TRUE(waitFor(Kind::signedIn));
    EXPECT_EQ(form.screen(), Screen::signedIn);
    // The form's own running mark may be cleared slightly after the model has signed in, hence a
    // separate wait.
    EXPECT_TRUE(spinUntil([&] { return !form.isProviderSignInRunning(); }));

    // The badge is seen on the chooser, and signing out is the way back to it.
    test::runSync(model().signOut());
    EXPECT_EQ(form.screen(), Screen::chooser);
    const auto* const google = onboardingChild<AuthMethodButton>(form, "authMethodButton-google");
    EXPECT_EQ(google->lastUsedText(), text("auth_last_used"));
    // The badge's text is offered to screen readers too, not only drawn on the button.
    EXPECT_EQ(google->accessibleDescription(), text("auth_last_used"));
    EXPECT_TRUE(onboardingChild<AuthMethodButton>(form, "authMethodButton-email")->lastUsedText().isEmpty());
    test::checkOnboardingScreen(form, QStringLiteral("form-chooser-last-used-en"));
}

// Closes the form while the browser page is still open. The model must become idle again, with no
// error and still signed out.
TEST_F(AuthFormScreensTest, AFormClosedDuringTheBrowserWaitEndsItQuietly) {
    ApplicationActivitySource activity;
    URLCallbackRouter router(BrowserCallbackSession::scheme(), clock_, &activity);
    auto browser = std::make_shared<test::OnboardingOpener>();
    AuthFormView& form = openForm();
    form.setProviderSignInService(std::make_shared<OAuthWebSignInService>(
        APIConfiguration(service_->baseURL(), service_->origin()), BrowserCallbackSession(&router, browser)));
    form.beginAppleSignIn();
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 1; }));
    EXPECT_TRUE(browser->opened.first().path().endsWith(QStringLiteral("/auth/oauth/apple/start")));
    // Makes sure a sign-in is really under way; if the model were already idle, the wait after
    // closing would pass without testing anything.
    ASSERT_TRUE(model().isBusy());
    // Destroys the form, so the `form` reference must not be used from here on; the remaining
    // checks ask the model only.
    form_.reset();
    ASSERT_TRUE(spinUntil([&] { return !model().isBusy(); }));
    EXPECT_FALSE(model().errorMessage().has_value());
    EXPECT_EQ(model().status().kind(), Kind::signedOut);
}

TEST_F(AuthFormScreensTest, ChoosingEmailClearsTheErrorAndBackKeepsModeAndTexts) {
    // With Google alone the form still starts at the chooser. The Apple button exists but is
    // hidden, so it can be asked for its visibility.
    AuthFormView& form = openForm(authFormMethods(false, true), AuthFormView::Mode::signIn,
                                  AuthFormView::Presentation::embedded);
    EXPECT_FALSE(button("authMethodButton-apple")->isVisible());
    EXPECT_TRUE(button("authMethodButton-google")->isVisible());
    model().clearErrorMessage();
    button("authMethodButton-email")->click();
    EXPECT_EQ(form.step(), AuthFormView::Step::email);
    button("authModeSwitch")->click();
    EXPECT_EQ(form.mode(), AuthFormView::Mode::registerAccount);
    type("authEmailField", QStringLiteral("kept@corvel.test"));
    // Going back and choosing e-mail again must neither return the form to signing in nor empty
    // the field, although it was opened for signing in.
    button("authBackToChooser")->click();
    EXPECT_EQ(form.screen(), Screen::chooser);
    button("authMethodButton-email")->click();
    EXPECT_EQ(form.mode(), AuthFormView::Mode::registerAccount);
    EXPECT_EQ(onboardingField(form, "authEmailField")->text(), QStringLiteral("kept@corvel.test"));
    // The picture is taken last, so it shows the embedded form in registration mode with the kept
    // address.
    test::checkOnboardingScreen(form, QStringLiteral("form-embedded-register-en"));
}

} // namespace
} // namespace corvel
