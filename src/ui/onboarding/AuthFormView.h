#pragma once

#include "account/AccountModel.h"
#include "account/AuthMethodAvailability.h"
#include "foundation/CancellationToken.h"
#include "ui/onboarding/AuthFormMessage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;

namespace corvel {

class AuthFormHeader;
class AuthFormStatusArea;
class AsyncClock;
class AuthMethodButton;
class CorvelLinkButton;
class CorvelPillButton;
class CorvelTextField;
class EntitlementSummaryView;
class ExternalURLOpener;
class MeetingNotesBackButton;
class OAuthWebSignInService;
class UserDefaults;

// The one form through which a user signs in (Google, Apple or e-mail), registers, confirms an
// address and recovers from a device conflict. One screen per account state, in a stacked widget
// routed by the account's status and the form's own step; every effect goes through the account
// model. The form keeps only view state: the step, the mode, the typed texts, a hint and the
// running provider sign-in. Passwords, tokens and codes are never logged or stored. Main thread.
class AuthFormView : public QWidget {
    Q_OBJECT

public:
    enum class Mode { signIn, registerAccount };
    enum class Presentation { wall, embedded };
    enum class Step { chooser, email };
    enum class Screen { checking, chooser, email, verification, emailCompletion, signedIn };

    static constexpr int kMinimumPasswordLength = 10;

    // What decides the status area; `hasStatusToShow` and `message` read it in this order.
    struct StatusFacts {
        bool isBusy = false;
        bool hasInvalidation = false;
        bool hasError = false;
        bool hasHint = false;
        bool needsDeviceIdentityRotation = false;
        bool providerSignInRunning = false;
    };

    // Whether the e-mail step may submit: not busy; the address as typed holds "@" and neither
    // begins nor ends with it; registering, a password of at least 10 perceived characters, else
    // any password.
    static bool canSubmit(bool isBusy, const QString& email, const QString& password, Mode mode);
    // The token to send for what the user pasted or typed: the "token" item of a link with a scheme,
    // else the trimmed text; none for a blank text.
    static std::optional<QString> verificationToken(const QString& text);
    // The e-mail step when no provider is offered or the form opens to register, else the chooser.
    static Step initialStep(Mode mode, const AuthMethodAvailability& methods);
    static Screen screenFor(AccountModel::Status::Kind status, Step step);
    static bool hasStatusToShow(const StatusFacts& facts);
    static AuthFormMessage message(const StatusFacts& facts);

    // `account`, `defaults` and `opener` are not owned; the composition root keeps them alive longer
    // than this form. `defaults` holds the app language; `opener` opens the legal pages.
    AuthFormView(AccountModel& account, Mode initialMode, AuthMethodAvailability availableMethods,
                 Presentation presentation, const UserDefaults& defaults, ExternalURLOpener& opener,
                 QWidget* parent = nullptr);
    ~AuthFormView() override;

    // The provider sign-in service of this form; by default one built from the process's service
    // configuration and the desktop's browser, made at the first provider press. A replacement is
    // taken only while no provider sign-in runs.
    void setProviderSignInService(std::shared_ptr<OAuthWebSignInService> service);

    Mode mode() const { return mode_; }
    Step step() const { return step_; }
    Screen screen() const;
    const std::optional<QString>& hint() const { return hint_; }
    bool isProviderSignInRunning() const { return providerSignIn_.has_value(); }
    // Where the signed-in screen puts the plan summary (no upgrade link), shown while the account
    // has an entitlement.
    QWidget* entitlementSummarySlot() const { return entitlementSlot_; }
    // The summary in the slot; null until the account first had an entitlement.
    EntitlementSummaryView* entitlementSummary() const { return entitlementSummary_; }
    // The clock whose time the plan summary's reset texts are worked out at; the system's until set.
    // Not owned; it outlives this form.
    void setClock(const AsyncClock& clock);

    void beginGoogleSignIn();
    void beginAppleSignIn();
    void cancelProviderSignIn();

Q_SIGNALS:
    // The shown screen or step changed (after the routing).
    void screenChanged(AuthFormView::Screen screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCheckingPage();
    QWidget* buildChooserPage();
    QWidget* buildEmailPage();
    QWidget* buildVerificationPage();
    QWidget* buildEmailCompletionPage();
    QWidget* buildSignedInPage();

    StatusFacts statusFacts() const;
    void refresh();
    void retranslate();
    void route();
    void setStep(Step step);
    void setHint(std::optional<QString> hint);
    void focusEmail();
    void chooseEmail();
    void backToChooser();
    void toggleMode();
    void submit();
    void requestPasswordReset();
    void confirmVerification();
    void returnToSignIn();
    void useNewDeviceIdentity();
    void beginProviderSignIn(SignInMethod method);
    void refreshEntitlementSummary();
    QString localized(const char* key) const;

    AccountModel& account_;
    const AuthMethodAvailability methods_;
    const Presentation presentation_;
    const UserDefaults& defaults_;
    ExternalURLOpener& opener_;

    Mode mode_;
    Step step_;
    bool isRequestingReset_ = false;
    std::optional<QString> hint_;
    std::shared_ptr<OAuthWebSignInService> providerService_;
    // Present while a provider sign-in runs; cancelling it ends the browser wait quietly.
    std::optional<CancellationSource> providerSignIn_;
    quint64 providerSerial_ = 0;
    std::optional<Screen> shownScreen_;
    std::unique_ptr<AsyncClock> systemClock_;
    const AsyncClock* clock_ = nullptr;

    QStackedWidget* stack_ = nullptr;
    QWidget* checkingPage_ = nullptr;
    QWidget* chooserPage_ = nullptr;
    QWidget* emailPage_ = nullptr;
    QWidget* verificationPage_ = nullptr;
    QWidget* completionPage_ = nullptr;
    QWidget* signedInPage_ = nullptr;

    AuthFormHeader* chooserHeader_ = nullptr;
    AuthMethodButton* googleButton_ = nullptr;
    AuthMethodButton* appleButton_ = nullptr;
    AuthMethodButton* emailButton_ = nullptr;
    AuthFormStatusArea* chooserStatus_ = nullptr;

    AuthFormHeader* emailHeader_ = nullptr;
    QWidget* emailStack_ = nullptr;
    CorvelTextField* emailField_ = nullptr;
    CorvelTextField* passwordField_ = nullptr;
    QLabel* passwordRule_ = nullptr;
    AuthFormStatusArea* emailStatus_ = nullptr;
    CorvelPillButton* submitButton_ = nullptr;
    CorvelLinkButton* forgotPassword_ = nullptr;
    QLabel* modePrompt_ = nullptr;
    CorvelLinkButton* modeSwitch_ = nullptr;
    MeetingNotesBackButton* backButton_ = nullptr;

    AuthFormHeader* verifyHeader_ = nullptr;
    CorvelTextField* verificationField_ = nullptr;
    AuthFormStatusArea* verifyStatus_ = nullptr;
    CorvelPillButton* verifyButton_ = nullptr;

    AuthFormHeader* completionHeader_ = nullptr;
    QLabel* completionExisting_ = nullptr;
    QLabel* completionNoEmail_ = nullptr;
    CorvelPillButton* signInInstead_ = nullptr;

    QLabel* signedInTitle_ = nullptr;
    QLabel* signedInEmail_ = nullptr;
    QWidget* entitlementSlot_ = nullptr;
    EntitlementSummaryView* entitlementSummary_ = nullptr;
};

} // namespace corvel
