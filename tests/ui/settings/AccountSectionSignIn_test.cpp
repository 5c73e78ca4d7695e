#include "account/AccountModelFixture.h"
#include "account/OAuthWebSignInService.h"
#include "account/URLCallbackRouter.h"
#include "platform/ApplicationActivitySource.h"
#include "support/Coro.h"
#include "ui/onboarding/AuthFormView.h"
#include "ui/onboarding/OnboardingTestSupport.h"
#include "ui/settings/AccountSettingsSection.h"

#include <QLineEdit>
#include <QUrlQuery>

#include <memory>

namespace corvel {
namespace {

using test::onboardingChild;
using test::onboardingField;
using test::spinUntil;
using Kind = AccountModel::Status::Kind;
using Step = AuthFormView::Step;

// The account block of the settings while signed out, over a real account model on the stand-in,
// with the browser of its provider sign-in played by the test.
class AccountSectionSignInTest : public test::AccountModelFixture {
protected:
    void TearDown() override {
        section_.reset();
        AccountModelFixture::TearDown();
    }

    AccountSettingsSection& open() {
        test::runSync(model().start());
        section_ = std::make_unique<AccountSettingsSection>(model(), *userDefaults_, *clock_, &opener_);
        section_->resize(640, 720);
        section_->show();
        return *section_;
    }

    QAbstractButton* button(const char* name) const {
        return onboardingChild<QAbstractButton>(*section_, name);
    }

    bool settled() {
        return spinUntil([&] { return !model().isBusy(); });
    }

    test::OnboardingOpener opener_;
    std::unique_ptr<AccountSettingsSection> section_;
};

// A wrong password, the e-mail step again, then a provider sign-in begun while an error shows: one
// form all along, which keeps what was typed and its browser wait, and ends signed in.
TEST_F(AccountSectionSignInTest, OneFormKeepsItsTextsAndItsBrowserWaitThroughErrors) {
    ApplicationActivitySource activity;
    URLCallbackRouter router(BrowserCallbackSession::scheme(), clock_, &activity);
    auto browser = std::make_shared<test::OnboardingOpener>();
    AccountSettingsSection& section = open();
    AuthFormView* const form = section.signInForm();
    ASSERT_NE(form, nullptr);
    form->setProviderSignInService(std::make_shared<OAuthWebSignInService>(
        APIConfiguration(service_->baseURL(), service_->origin()), BrowserCallbackSession(&router, browser)));
    const QPointer<AuthFormView> kept(form);
    ASSERT_EQ(form->step(), Step::chooser);

    // A wrong password: the address stays typed on the e-mail step, beside the error.
    button("authMethodButton-email")->click();
    onboardingField(section, "authEmailField")->setText(kEmail);
    onboardingField(section, "authPasswordField")->setText(QStringLiteral("not-the-password"));
    button("authSubmitButton")->click();
    ASSERT_TRUE(spinUntil([&] { return model().errorMessage().has_value() && !model().isBusy(); }));
    ASSERT_EQ(kept.data(), section.signInForm()) << "the form is the one the user typed into";
    EXPECT_EQ(form->step(), Step::email);
    EXPECT_EQ(onboardingField(section, "authEmailField")->text(), kEmail);
    EXPECT_TRUE(onboardingField(section, "authPasswordField")->isVisible());

    // Back, and e-mail again: one press lands on the e-mail step with the address still there.
    button("authBackToChooser")->click();
    EXPECT_EQ(form->step(), Step::chooser);
    button("authMethodButton-email")->click();
    EXPECT_EQ(form->step(), Step::email);
    EXPECT_EQ(onboardingField(section, "authEmailField")->text(), kEmail);
    button("authBackToChooser")->click();

    // A provider sign-in whose callback comes back without a code leaves an error on the chooser.
    button("authMethodButton-google")->click();
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 1; }));
    QUrl broken = test::followAsBrowser(*network_, browser->opened.last());
    ASSERT_EQ(broken.scheme(), BrowserCallbackSession::scheme()) << broken.toString().toStdString();
    QUrlQuery query(broken);
    query.removeAllQueryItems(QStringLiteral("code"));
    broken.setQuery(query);
    EXPECT_TRUE(router.deliver(broken));
    ASSERT_TRUE(
        spinUntil([&] { return model().errorMessage().has_value() && !form->isProviderSignInRunning(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(model().status().kind(), Kind::signedOut);

    // Begun while that error shows, the next one is still waited for when the browser comes back.
    button("authMethodButton-google")->click();
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 2; }));
    ASSERT_EQ(kept.data(), section.signInForm());
    EXPECT_TRUE(form->isProviderSignInRunning());
    const QUrl callback = test::followAsBrowser(*network_, browser->opened.last());
    EXPECT_TRUE(router.deliver(callback)) << "a sign-in waits for this callback";
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == Kind::signedIn; }));
    EXPECT_TRUE(spinUntil([&] { return section.signOutButton() != nullptr; }))
        << "signed in, the section shows the account";
    EXPECT_EQ(section.signInForm(), nullptr);
    // The sign-in ends with a refresh of the account: its request is answered before the test ends.
    EXPECT_TRUE(spinUntil([&] { return !model().isBusy(); }));
}

} // namespace
} // namespace corvel
