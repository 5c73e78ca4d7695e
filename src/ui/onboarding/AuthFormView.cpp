/*
 * Drives the sign-in form from two sources: the account model's state and the form's own step,
 * mode, hint and reset flag. Changes to either end in refresh(): local handlers call it, and the
 * account's signals are connected to it. refresh() rewrites the texts, works out which message and
 * controls apply, and lets route() bring the matching page of the stack forward. The decision
 * functions before the constructor read no widget, so the rest gathers facts and applies results.
 * Provider sign-ins run as coroutines, guarded by a cancellation source and a serial number.
 */
#include "ui/onboarding/AuthFormView.h"

#include "account/OAuthWebSignInService.h"
#include "api/APIConfiguration.h"
#include "foundation/AppInfo.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/SystemClock.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "transcription/GraphemeText.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextField.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/onboarding/AuthFormHeader.h"
#include "ui/onboarding/AuthFormStatusArea.h"
#include "ui/onboarding/AuthMethodButton.h"
#include "ui/onboarding/OnboardingText.h"
#include "ui/shared/EntitlementSummaryView.h"
#include "ui/shared/LegalConsentSentence.h"
#include "ui/shared/MeetingNotesBackButton.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QCoroTask>

namespace corvel {

namespace {

constexpr int kScreenFadeMs = 180;
constexpr qreal kSignedInMarkSize = 44;

// Only the place of the '@' matters: one must be present, and neither the first nor the last
// character may be one. "a@b" passes, "@b" and "a@" fail, and nothing else about the address is
// checked here.
bool isUsableAddress(const QString& email) {
    const QChar at(u'@');
    return email.contains(at) && !email.startsWith(at) && !email.endsWith(at);
}

// Common base of the pages and of the columns inside them: no margins, so nested blocks line up at
// the same edges, and one spacing per column. The layout installs itself on the widget, so a
// widget may be passed here only once.
QVBoxLayout* pageLayout(QWidget* page, int spacing) {
    auto* const layout = new QVBoxLayout(page); // owned by the page
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Runs one provider sign-in to its end. The service is shared so that it outlives a form that goes
// away mid-wait; the account model outlives every form.
QCoro::Task<void> runProviderSignIn(AccountModel* account, SignInMethod method,
                                    std::shared_ptr<OAuthWebSignInService> service, CancellationToken token) {
    // Catching the cancellation here lets the task end normally. The continuation in
    // beginProviderSignIn() therefore runs after a cancelled wait too, and needs its serial to
    // tell whether it still matters.
    try {
        if (method == SignInMethod::apple) {
            co_await account->signInWithApple(*service, token);
        } else {
            // This branch takes every method other than Apple, so a further provider needs a case
            // of its own here.
            co_await account->signInWithOAuthProvider(QStringLiteral("google"), *service, token);
        }
    } catch (const CancellationError&) {
        // Leaving the browser wait is no failure.
    }
}

// Fades `page` in; the effect goes once the fade is done, so painting is direct again.
void fadeIn(QWidget* page) {
    // The opacity is zero before the effect is installed, so the page does not flash fully drawn
    // first. If a fade of the same page is still running, installing the new effect deletes the
    // old one together with its animation, so the earlier fade cannot remove the new effect when
    // it ends.
    auto* const effect = new QGraphicsOpacityEffect(page); // owned by the page
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto* const fade = new QPropertyAnimation(effect, "opacity", effect); // owned by the effect
    fade->setDuration(kScreenFadeMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Return in `field` presses `button` only while it is enabled.
void pressOnReturn(CorvelTextField* field, QAbstractButton* button) {
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, button, [button] {
        // isVisible() is false for a button on a hidden page, and isEnabled() also reflects a
        // disabled parent, so Return is ignored while a password reset has the whole e-mail step
        // disabled.
        if (button->isEnabled() && button->isVisible()) {
            button->click();
        }
    });
}

} // namespace

// Decides both whether the submit button is enabled and whether submit() goes ahead, so the two
// follow one rule. Registering asks for a minimum password length; signing in asks only for a
// password that is not empty and leaves judging it to the account.
bool AuthFormView::canSubmit(bool isBusy, const QString& email, const QString& password, Mode mode) {
    if (isBusy || !isUsableAddress(email)) {
        return false;
    }
    if (mode == Mode::registerAccount) {
        return grapheme::length(password) >= kMinimumPasswordLength;
    }
    return !password.isEmpty();
}

// Accepts a bare token or a whole pasted link. Text without a scheme and a query comes back
// trimmed, so " abc " gives "abc". From a link with the query lang=en&token=abc the loop passes
// lang and returns "abc". Blank input gives nullopt, which keeps the verify button disabled.
std::optional<QString> AuthFormView::verificationToken(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Strict mode does not repair malformed input, so text that is no proper URL counts as a token
    // and goes on as it was typed.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !url.hasQuery()) {
        return trimmed;
    }
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("token")) {
            // The first item named token decides. If its value is empty, or no item has that name,
            // the whole trimmed text is returned, so a returned string is not empty.
            return value.isEmpty() ? trimmed : value;
        }
    }
    return trimmed;
}

// The chooser makes sense only with a provider to offer beside e-mail, and registering here takes
// an address and a password, so both cases start on the e-mail step. This settles the start only;
// setStep() makes the later moves.
AuthFormView::Step AuthFormView::initialStep(Mode mode, const AuthMethodAvailability& methods) {
    if ((!methods.allowsApple && !methods.allowsGoogle) || mode == Mode::registerAccount) {
        return Step::email;
    }
    return Step::chooser;
}

// The account's status outranks the step, which counts only while signed out. A step left at
// e-mail is kept while another page shows and applies again once the account is signed out.
AuthFormView::Screen AuthFormView::screenFor(AccountModel::Status::Kind status, Step step) {
    using Kind = AccountModel::Status::Kind;
    switch (status) {
    case Kind::checking:
        return Screen::checking;
    case Kind::signedOut:
        return step == Step::chooser ? Screen::chooser : Screen::email;
    case Kind::awaitingVerification:
        return Screen::verification;
    case Kind::awaitingEmailCompletion:
        return Screen::emailCompletion;
    case Kind::signedIn:
        return Screen::signedIn;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status lacks its case.
    return Screen::checking;
}

// Wider than message(), because the recovery block and the cancel link count as well. With nothing
// but a provider sign-in running, message() gives none, yet the area must show to offer the cancel
// link.
bool AuthFormView::hasStatusToShow(const StatusFacts& facts) {
    return facts.isBusy || facts.hasInvalidation || facts.hasError || facts.hasHint ||
           facts.needsDeviceIdentityRotation || facts.providerSignInRunning;
}

// The order of the tests is the precedence. With an error and a hint both present the error wins,
// which is why requestPasswordReset() clears the account's error before it sets a hint.
AuthFormMessage AuthFormView::message(const StatusFacts& facts) {
    if (facts.isBusy) {
        return AuthFormMessage::busy;
    }
    if (facts.hasInvalidation) {
        return AuthFormMessage::warning;
    }
    if (facts.hasError) {
        return AuthFormMessage::error;
    }
    if (facts.hasHint) {
        return AuthFormMessage::info;
    }
    return AuthFormMessage::none;
}

// All six pages are built up front, whatever the status, because refresh() writes to widgets of
// several pages without asking which one shows. The signals are connected after that, and the
// closing refresh() fills in the texts and picks the first page. clock_ takes its address from
// systemClock_, so systemClock_ has to be initialised before it.
AuthFormView::AuthFormView(AccountModel& account, Mode initialMode, AuthMethodAvailability availableMethods,
                           Presentation presentation, const UserDefaults& defaults, ExternalURLOpener& opener,
                           QWidget* parent)
    : QWidget(parent)
    , account_(account)
    , methods_(availableMethods)
    , presentation_(presentation)
    , defaults_(defaults)
    , opener_(opener)
    , mode_(initialMode)
    , step_(initialStep(initialMode, availableMethods))
    , systemClock_(std::make_unique<SystemClock>())
    , clock_(systemClock_.get()) {
    setObjectName(QStringLiteral("AuthFormView"));
    auto* const layout = new QVBoxLayout(this); // owned by this form
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this); // owned by this form
    layout->addWidget(stack_);
    checkingPage_ = buildCheckingPage();
    chooserPage_ = buildChooserPage();
    emailPage_ = buildEmailPage();
    verificationPage_ = buildVerificationPage();
    completionPage_ = buildEmailCompletionPage();
    signedInPage_ = buildSignedInPage();
    for (QWidget* const page :
         {checkingPage_, chooserPage_, emailPage_, verificationPage_, completionPage_, signedInPage_}) {
        stack_->addWidget(page);
    }

    // The seven signals share one pointer type, which lets a single loop connect them. refresh()
    // reads the whole state from the account again, so the order in which several of them arrive
    // does not matter.
    for (auto signal :
         {&AccountModel::statusChanged, &AccountModel::isBusyChanged, &AccountModel::errorMessageChanged,
          &AccountModel::invalidationMessageChanged, &AccountModel::needsDeviceIdentityRotationChanged,
          &AccountModel::lastUsedSignInMethodChanged, &AccountModel::entitlementChanged}) {
        connect(&account_, signal, this, &AuthFormView::refresh);
    }
    followAppLanguage(defaults_, this, [this] { refresh(); });
    refresh();
}

AuthFormView::~AuthFormView() {
    // A browser wait that nobody shows any more ends now, quietly.
    if (providerSignIn_) {
        providerSignIn_->cancel();
    }
}

QString AuthFormView::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
}

// Only the address is stored, so the clock passed in must stay alive for as long as the form uses
// it.
void AuthFormView::setClock(const AsyncClock& clock) {
    clock_ = &clock;
    // The summary keeps the clock it was made with: the next refresh makes it again.
    delete entitlementSummary_;
    // Null makes refreshEntitlementSummary() build a new view; without this it would go on using
    // the deleted one.
    entitlementSummary_ = nullptr;
    refreshEntitlementSummary();
}

// Runs with each refresh(), keystrokes included, so it avoids needless work: the summary is made
// the first time an entitlement exists, and afterwards gets a new value only when that differs.
// Without an entitlement just the slot is hidden, and a summary already made stays for later.
void AuthFormView::refreshEntitlementSummary() {
    const std::optional<APIEntitlement>& entitlement = account_.entitlement();
    entitlementSlot_->setVisible(entitlement.has_value());
    if (!entitlement) {
        return;
    }
    if (entitlementSummary_ == nullptr) {
        // No upgrade link on this screen, so no opener either.
        entitlementSummary_ =
            new EntitlementSummaryView(*entitlement, std::nullopt, defaults_, *clock_, nullptr,
                                       entitlementSlot_); // owned by the slot
        entitlementSummary_->setObjectName(QStringLiteral("authEntitlementSummary"));
        entitlementSlot_->layout()->addWidget(entitlementSummary_);
        // Made while the form may be on screen: shown now, not a turn later.
        entitlementSummary_->show();
    } else if (entitlementSummary_->entitlement() != *entitlement) {
        entitlementSummary_->setEntitlement(*entitlement, std::nullopt);
    }
}

// Sets the service for later sign-ins; the call is ignored while one is running. If no service has
// been set, beginProviderSignIn() makes the default one on first use.
void AuthFormView::setProviderSignInService(std::shared_ptr<OAuthWebSignInService> service) {
    if (!providerSignIn_) {
        providerService_ = std::move(service);
    }
}

QWidget* AuthFormView::buildCheckingPage() {
    auto* const page = new QWidget(stack_); // owned by the stack
    QVBoxLayout* const layout = pageLayout(page, 0);
    auto* const indicator = new QProgressBar(page); // owned by the page
    indicator->setObjectName(QStringLiteral("authCheckingIndicator"));
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(96, 4);
    // The equal stretches above and below keep the bar at the vertical centre of the page.
    layout->addStretch(1);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* AuthFormView::buildChooserPage() {
    const bool wall = presentation_ == Presentation::wall;
    auto* const page = new QWidget(stack_); // owned by the stack
    QVBoxLayout* const layout = pageLayout(page, 24);
    chooserHeader_ = new AuthFormHeader(AuthFormHeader::Emblem::brandMark, wall, page); // owned by the page
    layout->addWidget(chooserHeader_);

    auto* const buttons = new QWidget(page); // owned by the page
    QVBoxLayout* const buttonLayout = pageLayout(buttons, 12);
    googleButton_ = new AuthMethodButton(SignInMethod::google, buttons); // owned by the column
    appleButton_ = new AuthMethodButton(SignInMethod::apple, buttons);   // owned by the column
    emailButton_ = new AuthMethodButton(SignInMethod::email, buttons);   // owned by the column
    // The provider buttons exist even when their method is not allowed and are only hidden, so
    // refresh() and retranslate() can go through all three buttons without null checks.
    googleButton_->setVisible(methods_.allowsGoogle);
    appleButton_->setVisible(methods_.allowsApple);
    for (AuthMethodButton* const button : {googleButton_, appleButton_, emailButton_}) {
        buttonLayout->addWidget(button);
    }
    layout->addWidget(buttons);
    connect(googleButton_, &QAbstractButton::clicked, this, &AuthFormView::beginGoogleSignIn);
    connect(appleButton_, &QAbstractButton::clicked, this, &AuthFormView::beginAppleSignIn);
    connect(emailButton_, &QAbstractButton::clicked, this, &AuthFormView::chooseEmail);

    // Built with extras, because device recovery and the cancel link of a browser sign-in are
    // needed here. The e-mail page has an area of the same kind, so the link is still there after
    // a change of step.
    chooserStatus_ = new AuthFormStatusArea(true, page); // owned by the page
    chooserStatus_->setObjectName(QStringLiteral("authChooserStatus"));
    layout->addWidget(chooserStatus_);
    connect(chooserStatus_, &AuthFormStatusArea::useNewDeviceRequested, this,
            &AuthFormView::useNewDeviceIdentity);
    connect(chooserStatus_, &AuthFormStatusArea::cancelRequested, this, &AuthFormView::cancelProviderSignIn);
    layout->addWidget(new LegalConsentSentence(opener_, defaults_, page)); // owned by the page
    layout->addStretch(1);
    return page;
}

QWidget* AuthFormView::buildEmailPage() {
    const bool wall = presentation_ == Presentation::wall;
    auto* const page = new QWidget(stack_); // owned by the stack
    QVBoxLayout* const outer = pageLayout(page, 0);
    // Without a provider there is no chooser to return to, so no back button is made, and
    // retranslate() has to test for that.
    if (methods_.allowsGoogle || methods_.allowsApple) {
        backButton_ = new MeetingNotesBackButton(QString(), localized("back"), page); // owned by the page
        backButton_->setObjectName(QStringLiteral("authBackToChooser"));
        outer->addWidget(backButton_, 0, Qt::AlignLeft);
        connect(backButton_, &QAbstractButton::clicked, this, &AuthFormView::backToChooser);
    }
    // The back button is a child of the page and not of this block, so it stays usable while
    // refresh() disables the block during a password reset request.
    emailStack_ = new QWidget(page); // owned by the page
    outer->addWidget(emailStack_);
    outer->addStretch(1);
    QVBoxLayout* const layout = pageLayout(emailStack_, 24);

    emailHeader_ =
        new AuthFormHeader(AuthFormHeader::Emblem::brandMark, wall, emailStack_); // owned by the step
    layout->addWidget(emailHeader_);

    auto* const fields = new QWidget(emailStack_); // owned by the step
    QVBoxLayout* const fieldLayout = pageLayout(fields, 10);
    emailField_ = new CorvelTextField(CorvelTextField::Size::large, fields); // owned by the column
    emailField_->setObjectName(QStringLiteral("authEmailField"));
    // Input method hints are a request to the keyboard and not a filter, so canSubmit() still has
    // to check the address.
    emailField_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                                 Qt::ImhNoPredictiveText);
    passwordField_ = new CorvelTextField(CorvelTextField::Size::large, fields); // owned by the column
    passwordField_->setObjectName(QStringLiteral("authPasswordField"));
    passwordField_->lineEdit()->setEchoMode(QLineEdit::Password);
    passwordField_->lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText |
                                                    Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    passwordRule_ = corvelLabel(QString(), CorvelTextRole::footnote, fields,
                                {.wrap = true, .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    passwordRule_->setContentsMargins(4, 0, 4, 0);
    fieldLayout->addWidget(emailField_);
    fieldLayout->addWidget(passwordField_);
    fieldLayout->addWidget(passwordRule_);
    layout->addWidget(fields);
    // An edited address makes a hint outdated, for example the one asking for an address, so it
    // goes at the first change. The password field only refreshes. refresh() does not write the
    // text of the input fields, so these connections do not trigger themselves.
    connect(emailField_->lineEdit(), &QLineEdit::textChanged, this, [this] {
        setHint(std::nullopt);
        refresh();
    });
    connect(passwordField_->lineEdit(), &QLineEdit::textChanged, this, &AuthFormView::refresh);

    emailStatus_ = new AuthFormStatusArea(true, emailStack_); // owned by the step
    emailStatus_->setObjectName(QStringLiteral("authEmailStatus"));
    layout->addWidget(emailStatus_);
    connect(emailStatus_, &AuthFormStatusArea::useNewDeviceRequested, this,
            &AuthFormView::useNewDeviceIdentity);
    connect(emailStatus_, &AuthFormStatusArea::cancelRequested, this, &AuthFormView::cancelProviderSignIn);

    auto* const actions = new QWidget(emailStack_); // owned by the step
    QVBoxLayout* const actionLayout = pageLayout(actions, 14);
    submitButton_ =
        new CorvelPillButton(QString(), CorvelPillButton::Variant::primary, actions); // owned by the column
    submitButton_->setObjectName(QStringLiteral("authSubmitButton"));
    forgotPassword_ = new CorvelLinkButton(QString(), actions); // owned by the column
    forgotPassword_->setObjectName(QStringLiteral("authForgotPassword"));
    forgotPassword_->setFont(textRoleFont(CorvelTextRole::meta));
    actionLayout->addWidget(submitButton_);
    actionLayout->addWidget(forgotPassword_, 0, Qt::AlignHCenter);
    layout->addWidget(actions);
    connect(submitButton_, &QAbstractButton::clicked, this, &AuthFormView::submit);
    connect(forgotPassword_, &QAbstractButton::clicked, this, &AuthFormView::requestPasswordReset);
    // Return works from either field. With an address but no password yet the button is disabled,
    // so Return has no effect.
    pressOnReturn(emailField_, submitButton_);
    pressOnReturn(passwordField_, submitButton_);

    auto* const modeRow = new QWidget(emailStack_);    // owned by the step
    auto* const modeLayout = new QHBoxLayout(modeRow); // owned by the row
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(6);
    modePrompt_ = corvelLabel(QString(), CorvelTextRole::meta, modeRow,
                              {.wrap = true, .alignment = Qt::AlignHCenter | Qt::AlignVCenter});
    // Wrapping is turned off again so that the prompt stays on one line beside its link.
    modePrompt_->setWordWrap(false);
    modeSwitch_ = new CorvelLinkButton(QString(), modeRow); // owned by the row
    modeSwitch_->setObjectName(QStringLiteral("authModeSwitch"));
    modeSwitch_->setFont(textRoleFont(CorvelTextRole::compactControl));
    modeLayout->addStretch(1);
    modeLayout->addWidget(modePrompt_);
    modeLayout->addWidget(modeSwitch_);
    modeLayout->addStretch(1);
    layout->addWidget(modeRow);
    connect(modeSwitch_, &QAbstractButton::clicked, this, &AuthFormView::toggleMode);

    layout->addWidget(new LegalConsentSentence(opener_, defaults_, emailStack_)); // owned by the step
    return page;
}

QWidget* AuthFormView::buildVerificationPage() {
    const bool wall = presentation_ == Presentation::wall;
    auto* const page = new QWidget(stack_); // owned by the stack
    QVBoxLayout* const layout = pageLayout(page, 24);
    verifyHeader_ = new AuthFormHeader(AuthFormHeader::Emblem::envelope, wall, page); // owned by the page
    layout->addWidget(verifyHeader_);
    verificationField_ = new CorvelTextField(CorvelTextField::Size::large, page); // owned by the page
    verificationField_->setObjectName(QStringLiteral("authVerificationField"));
    verificationField_->lineEdit()->setFont(CorvelTypography::monospaced(13));
    verificationField_->lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                                        Qt::ImhNoAutoUppercase);
    layout->addWidget(verificationField_);
    // Built without extras, so apply() skips the recovery block and the cancel link, and refresh()
    // can hand this area the same state as the other two.
    verifyStatus_ = new AuthFormStatusArea(false, page); // owned by the page
    verifyStatus_->setObjectName(QStringLiteral("authVerificationStatus"));
    layout->addWidget(verifyStatus_);
    verifyButton_ =
        new CorvelPillButton(QString(), CorvelPillButton::Variant::primary, page); // owned by the page
    verifyButton_->setObjectName(QStringLiteral("authVerifyButton"));
    layout->addWidget(verifyButton_);
    layout->addStretch(1);
    connect(verificationField_->lineEdit(), &QLineEdit::textChanged, this, &AuthFormView::refresh);
    connect(verifyButton_, &QAbstractButton::clicked, this, &AuthFormView::confirmVerification);
    pressOnReturn(verificationField_, verifyButton_);
    return page;
}

// This page takes no input: its one button leads back through returnToSignIn(), and the Return
// shortcuts are connected to click(), so they take the same path as the mouse.
QWidget* AuthFormView::buildEmailCompletionPage() {
    const bool wall = presentation_ == Presentation::wall;
    auto* const page = new QWidget(stack_); // owned by the stack
    QVBoxLayout* const layout = pageLayout(page, 24);
    completionHeader_ = new AuthFormHeader(AuthFormHeader::Emblem::envelope, wall, page); // owned by the page
    layout->addWidget(completionHeader_);
    auto* const texts = new QWidget(page); // owned by the page
    QVBoxLayout* const textLayout = pageLayout(texts, 10);
    completionExisting_ = corvelLabel(QString(), CorvelTextRole::meta, texts,
                                      {.wrap = true, .alignment = Qt::AlignHCenter | Qt::AlignVCenter});
    completionNoEmail_ = corvelLabel(QString(), CorvelTextRole::meta, texts,
                                     {.wrap = true, .alignment = Qt::AlignHCenter | Qt::AlignVCenter});
    textLayout->addWidget(completionExisting_);
    textLayout->addWidget(completionNoEmail_);
    layout->addWidget(texts);
    signInInstead_ =
        new CorvelPillButton(QString(), CorvelPillButton::Variant::primary, page); // owned by the page
    signInInstead_->setObjectName(QStringLiteral("authSignInInstead"));
    layout->addWidget(signInInstead_);
    layout->addStretch(1);
    connect(signInInstead_, &QAbstractButton::clicked, this, &AuthFormView::returnToSignIn);
    // The window's default action while this screen shows: Return (or Enter) presses the button. A
    // shortcut of a page the stack hides does not fire.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt tells the two keys apart: Key_Return is the main one and Key_Enter usually the one on
        // the keypad, so each gets a shortcut.
        auto* const shortcut = new QShortcut(QKeySequence(key), page); // owned by the page
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, signInInstead_, &QAbstractButton::click);
    }
    return page;
}

QWidget* AuthFormView::buildSignedInPage() {
    auto* const page = new QWidget(stack_); // owned by the stack
    QVBoxLayout* const layout = pageLayout(page, 14);
    layout->addWidget(new CorvelSymbolView(QStringLiteral("checkmark.circle.fill"), kSignedInMarkSize,
                                           CorvelTheme::Role::success, page), // owned by the page
                      0, Qt::AlignHCenter);
    signedInTitle_ = onboarding::titleLabel(page, 22);
    signedInEmail_ = corvelLabel(QString(), CorvelTextRole::title, page,
                                 {.wrap = true,
                                  .alignment = Qt::AlignHCenter | Qt::AlignVCenter,
                                  .color = CorvelTheme::Role::textMuted});
    signedInEmail_->setObjectName(QStringLiteral("authSignedInEmail"));
    layout->addWidget(signedInTitle_);
    layout->addWidget(signedInEmail_);
    // The plan and usage summary (without an upgrade link) is placed here by the view that draws it.
    entitlementSlot_ = new QWidget(page); // owned by the page
    entitlementSlot_->setObjectName(QStringLiteral("entitlementSummarySlot"));
    // refreshEntitlementSummary() reaches this layout through the slot, so it must be in place
    // before an entitlement is first shown.
    auto* const slotLayout = new QVBoxLayout(entitlementSlot_); // owned by the slot
    slotLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(entitlementSlot_);
    layout->addStretch(1);
    return page;
}

// Takes one snapshot of the account and of the form's own state, so that hasStatusToShow() and
// message() judge the same facts.
AuthFormView::StatusFacts AuthFormView::statusFacts() const {
    StatusFacts facts;
    facts.isBusy = account_.isBusy();
    facts.hasInvalidation = account_.invalidationMessage().has_value();
    facts.hasError = account_.errorMessage().has_value();
    facts.hasHint = hint_.has_value();
    facts.needsDeviceIdentityRotation = account_.needsDeviceIdentityRotation();
    facts.providerSignInRunning = providerSignIn_.has_value();
    return facts;
}

AuthFormView::Screen AuthFormView::screen() const {
    return screenFor(account_.status().kind(), step_);
}

// Runs with each refresh() and not just after a change of language, because some texts depend on
// state: the mode, the last used method, the address awaiting verification and the signed-in user.
void AuthFormView::retranslate() {
    const bool registering = mode_ == Mode::registerAccount;
    chooserHeader_->setTexts(localized("auth_welcome_title"), localized("auth_welcome_subtitle"));
    const std::optional<SignInMethod> lastUsed = account_.lastUsedSignInMethod();
    const QString lastUsedText = localized("auth_last_used");
    const std::pair<AuthMethodButton*, const char*> methodTitles[] = {
        {googleButton_, "auth_continue_with_google"},
        {appleButton_, "auth_continue_with_apple"},
        {emailButton_, "auth_continue_with_email"},
    };
    for (const auto& [button, key] : methodTitles) {
        button->setText(localized(key));
        button->setAccessibleName(button->text());
        // An empty optional equals no method, so without a last used method all three buttons get
        // an empty text. The same line takes the mark off a button that held it before.
        button->setLastUsedText(lastUsed == button->method() ? lastUsedText : QString());
    }

    emailHeader_->setTexts(localized(registering ? "auth_register_title" : "auth_email_sign_in_title"),
                           QString());
    emailField_->lineEdit()->setPlaceholderText(localized("auth_email_placeholder"));
    emailField_->lineEdit()->setAccessibleName(emailField_->lineEdit()->placeholderText());
    passwordField_->lineEdit()->setPlaceholderText(localized("auth_password_placeholder"));
    passwordField_->lineEdit()->setAccessibleName(passwordField_->lineEdit()->placeholderText());
    passwordRule_->setText(
        text::fillPlaceholders(localized("auth_password_requirement"), {qint64{kMinimumPasswordLength}}));
    submitButton_->setText(localized(registering ? "auth_register_action" : "auth_sign_in_action"));
    submitButton_->setAccessibleName(submitButton_->text());
    forgotPassword_->setText(localized("auth_forgot_password"));
    forgotPassword_->setAccessibleName(forgotPassword_->text());
    modePrompt_->setText(localized(registering ? "auth_have_account" : "auth_no_account"));
    // The link is worded for the mode it leads to, so it borrows the submit button's text of the
    // opposite mode.
    modeSwitch_->setText(localized(registering ? "auth_sign_in_action" : "auth_register_action"));
    modeSwitch_->setAccessibleName(modeSwitch_->text());
    if (backButton_ != nullptr) {
        backButton_->setAccessibilityLabel(localized("back"));
    }

    // The subtitle contains the address held by the status, so it has to be written again when the
    // status changes.
    verifyHeader_->setTexts(
        localized("auth_verify_title"),
        text::fillPlaceholders(localized("auth_verify_subtitle"), {account_.status().email()}));
    verificationField_->lineEdit()->setPlaceholderText(localized("auth_verification_placeholder"));
    verificationField_->lineEdit()->setAccessibleName(verificationField_->lineEdit()->placeholderText());
    verifyButton_->setText(localized("auth_verify_action"));
    verifyButton_->setAccessibleName(verifyButton_->text());

    completionHeader_->setTexts(localized("auth_email_link_title"), localized("auth_email_link_subtitle"));
    completionExisting_->setText(localized("auth_email_link_existing_account"));
    completionNoEmail_->setText(localized("auth_email_link_no_email"));
    signInInstead_->setText(localized("auth_sign_in_instead"));
    signInInstead_->setAccessibleName(signInInstead_->text());

    signedInTitle_->setText(localized("auth_signed_in_title"));
    const std::optional<APIUser>& user = account_.status().user();
    // Emptied when there is no user, so an earlier account's address does not linger on the page.
    signedInEmail_->setText(user ? user->email : QString());
}

// Brings the pages in line with the current state, hidden ones included. It does not depend on
// what has changed, so once the pages are built a handler can call it after any change, even twice
// in a row. route() comes last, so a page has its texts, enabled controls and status before it is
// brought forward.
void AuthFormView::refresh() {
    retranslate();
    const StatusFacts facts = statusFacts();
    const bool busy = facts.isBusy;
    for (AuthMethodButton* const button : {googleButton_, appleButton_, emailButton_}) {
        button->setEnabled(!busy);
    }

    AuthFormStatusArea::State state;
    // Only the three banner kinds get a text below. For busy and none messageText stays empty, as
    // apply() shows no banner then.
    state.message = message(facts);
    if (state.message == AuthFormMessage::warning) {
        state.messageText = account_.invalidationMessage().value_or(QString());
    } else if (state.message == AuthFormMessage::error) {
        state.messageText = account_.errorMessage().value_or(QString());
    } else if (state.message == AuthFormMessage::info) {
        state.messageText = hint_.value_or(QString());
    }
    state.showsRecovery = facts.needsDeviceIdentityRotation;
    state.recoveryEnabled = !busy;
    state.showsCancel = facts.providerSignInRunning;
    const AuthFormStatusArea::Texts texts{localized("auth_use_new_device"),
                                          localized("auth_use_new_device_detail"), localized("cancel")};
    const bool showsStatus = hasStatusToShow(facts);
    // The chooser and the e-mail step are two views of the same signed-out state, so both areas
    // get the same content.
    for (AuthFormStatusArea* const area : {chooserStatus_, emailStatus_}) {
        area->apply(state, texts);
        area->setVisible(showsStatus);
    }
    verifyStatus_->apply(state, texts);
    // With no extras in this area only a message is worth showing. Under hasStatusToShow() a
    // pending device recovery alone would show an empty block here.
    verifyStatus_->setVisible(state.message != AuthFormMessage::none);

    const bool registering = mode_ == Mode::registerAccount;
    passwordRule_->setVisible(registering);
    forgotPassword_->setVisible(!registering);
    // The reset request has a flag of its own beside the account's busy state, and either one
    // blocks a second request.
    forgotPassword_->setEnabled(!busy && !isRequestingReset_);
    submitButton_->setEnabled(
        canSubmit(busy, emailField_->lineEdit()->text(), passwordField_->lineEdit()->text(), mode_));
    // Disabling the block reaches its children whatever their own flags say, so the address and
    // the mode cannot be edited while a reset request is under way.
    emailStack_->setEnabled(!isRequestingReset_);
    verifyButton_->setEnabled(!busy && verificationToken(verificationField_->lineEdit()->text()).has_value());
    refreshEntitlementSummary();
    route();
}

// shownScreen_ is empty until the first call, which picks a page without a fade, as there is
// nothing to change from. Later calls with the same screen return at once, so a keystroke that
// runs refresh() neither restarts a fade nor emits screenChanged().
void AuthFormView::route() {
    const Screen next = screen();
    if (shownScreen_ == next) {
        return;
    }
    const bool firstRoute = !shownScreen_.has_value();
    // Stored before the page changes and the signal goes out, so a refresh() set off by either
    // finds this screen already recorded and stops.
    shownScreen_ = next;
    // Indexed by the value of Screen, so the order must follow its enumerators, and a new screen
    // needs its page at the matching place.
    QWidget* const pages[] = {checkingPage_,     chooserPage_,    emailPage_,
                              verificationPage_, completionPage_, signedInPage_};
    QWidget* const page = pages[static_cast<int>(next)];
    stack_->setCurrentWidget(page);
    if (!firstRoute && isVisible()) {
        fadeIn(page);
    }
    Q_EMIT screenChanged(next);
}

// A form that starts on the e-mail step does not pass through setStep(), so its address field gets
// the focus here, as it does whenever the form is shown again on that step.
void AuthFormView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (step_ == Step::email && account_.status().kind() == AccountModel::Status::Kind::signedOut) {
        focusEmail();
    }
}

void AuthFormView::setStep(Step step) {
    if (step_ == step) {
        return;
    }
    // The step is stored before refresh(), because screen() reads it to choose the page. The focus
    // moves after refresh(), when route() has already changed the page.
    step_ = step;
    if (step == Step::email) {
        // The chooser's button that brought the user here goes with its page: let go of it first, or
        // the pages would hand the focus to the new page's first control (Back) and a screen reader
        // announce that on the way to the e-mail field.
        if (QWidget* const focused = QApplication::focusWidget();
            focused != nullptr && isAncestorOf(focused)) {
            focused->clearFocus();
        }
    }
    refresh();
    if (step == Step::email) {
        focusEmail();
    }
}

// Stores the value and nothing more; the caller has to run refresh() before the change can be
// seen.
void AuthFormView::setHint(std::optional<QString> hint) {
    hint_ = std::move(hint);
}

void AuthFormView::focusEmail() {
    // Once the field shows (at once when it does already).
    KeyboardFocusRing::land(emailField_->lineEdit());
}

void AuthFormView::chooseEmail() {
    account_.clearErrorMessage();
    setHint(std::nullopt);
    // setStep() does nothing when the step is already the wanted one, so this call makes sure that
    // the cleared error and hint leave the screen.
    refresh();
    setStep(Step::email);
}

// Clears only the messages. The mode and the typed fields stay, so choosing e-mail again returns
// to the same form, and a running provider sign-in goes on.
void AuthFormView::backToChooser() {
    account_.clearErrorMessage();
    setHint(std::nullopt);
    refresh();
    setStep(Step::chooser);
}

// The typed address and password are kept and judged again by refresh(). A short password that is
// enough for signing in can therefore disable the button after the switch to registering.
void AuthFormView::toggleMode() {
    mode_ = mode_ == Mode::signIn ? Mode::registerAccount : Mode::signIn;
    account_.clearErrorMessage();
    setHint(std::nullopt);
    refresh();
}

void AuthFormView::submit() {
    const QString email = emailField_->lineEdit()->text();
    const QString password = passwordField_->lineEdit()->text();
    // Repeats the check behind the button, whose enabled state dates from the last refresh(),
    // against the values about to be sent.
    if (!canSubmit(account_.isBusy(), email, password, mode_)) {
        return;
    }
    // The address goes trimmed, the password exactly as typed.
    const QString trimmed = email.trimmed();
    if (mode_ == Mode::registerAccount) {
        // The continuation is empty because the form learns the outcome elsewhere: changes of
        // status, busy state and error arrive through the signals connected in the constructor.
        QCoro::connect(account_.registerAccount(trimmed, password), this, [] {});
    } else {
        QCoro::connect(account_.signIn(trimmed, password), this, [] {});
    }
}

void AuthFormView::requestPasswordReset() {
    const QString trimmed = emailField_->lineEdit()->text().trimmed();
    // An error outranks a hint in message(), so an old one left in place would cover the hint set
    // below.
    account_.clearErrorMessage();
    if (!isUsableAddress(trimmed)) {
        setHint(localized("auth_reset_enter_email"));
        refresh();
        focusEmail();
        return;
    }
    setHint(std::nullopt);
    // Raised before refresh(), so the step is disabled before the request starts. The continuation
    // lowers it after success and failure alike; a path that left it raised would keep the step
    // disabled.
    isRequestingReset_ = true;
    refresh();
    // The form is the context of this continuation, so once the form is gone the lambda is not
    // called and does not touch its members.
    QCoro::connect(account_.requestPasswordReset(trimmed), this, [this](bool succeeded) {
        // A failure sets no hint; the refresh() below then shows an error if the account holds
        // one.
        if (succeeded) {
            setHint(localized("auth_reset_requested"));
        }
        isRequestingReset_ = false;
        refresh();
    });
}

// Sends the extracted token, so a pasted link works like a typed code. The busy check is repeated
// here because the button's state may be older than the account's.
void AuthFormView::confirmVerification() {
    const std::optional<QString> token = verificationToken(verificationField_->lineEdit()->text());
    if (!token || account_.isBusy()) {
        return;
    }
    QCoro::connect(account_.verify(*token), this, [] {});
}

// step_ is set directly, because setStep() returns early when the step is already e-mail, and the
// refresh and the focus would then not follow. The user lands on the address field in sign-in
// mode, even if the form was opened for registering or with the chooser.
void AuthFormView::returnToSignIn() {
    account_.returnToSignIn();
    mode_ = Mode::signIn;
    step_ = Step::email;
    account_.clearErrorMessage();
    setHint(std::nullopt);
    refresh();
    focusEmail();
}

// Reached from the recovery button of either signed-out page. refresh() disables that button while
// the account is busy, and this handler makes no check of its own.
void AuthFormView::useNewDeviceIdentity() {
    QCoro::connect(account_.useNewDeviceIdentity(), this, [] {});
}

void AuthFormView::beginGoogleSignIn() {
    beginProviderSignIn(SignInMethod::google);
}

void AuthFormView::beginAppleSignIn() {
    beginProviderSignIn(SignInMethod::apple);
}

// Lets one provider sign-in run at a time: a press while providerSignIn_ holds a source is
// ignored, whichever provider it names. The service made on first use is kept for later attempts.
void AuthFormView::beginProviderSignIn(SignInMethod method) {
    if (providerSignIn_) {
        return;
    }
    if (!providerService_) {
        providerService_ = std::make_shared<OAuthWebSignInService>(
            APIConfiguration::resolvedFromProcess(AppInfo::main().dictionary()));
    }
    // The source must exist before the task is started, since its token is one of the arguments.
    providerSignIn_.emplace();
    // Each attempt gets its own number. The first begins with 1, cancelling it raises the counter
    // to 2, and the next begins with 3. When the first task ends late it compares 1 with 3 and
    // leaves the newer attempt alone.
    const quint64 serial = ++providerSerial_;
    QCoro::connect(runProviderSignIn(&account_, method, providerService_, providerSignIn_->token()), this,
                   [this, serial] {
                       if (serial == providerSerial_) {
                           providerSignIn_.reset();
                           refresh();
                       }
                   });
    // Makes the cancel link appear now, without waiting for a signal from the account.
    refresh();
}

// Does not wait for the coroutine to end: the source is cancelled and dropped and the form
// refreshed at once, so a new attempt can begin right away. Raising the serial cuts off the old
// continuation, which would otherwise reset the source of a later attempt.
void AuthFormView::cancelProviderSignIn() {
    if (providerSignIn_) {
        providerSignIn_->cancel();
    }
    providerSignIn_.reset();
    ++providerSerial_;
    refresh();
}

} // namespace corvel
