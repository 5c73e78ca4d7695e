#pragma once

#include "notices/WelcomeStep.h"
#include "ui/onboarding/AuthFormView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;

namespace corvel {

class AccountModel;
class AppPreferencesModel;
class AppearanceOptionCard;
class ApplicationActivitySource;
class AsyncClock;
class AuthFormHeader;
class CorvelPillButton;
class DesktopReduceMotion;
class ExternalURLOpener;
class OAuthWebSignInService;
class OnboardingPermissionRow;
class PermissionStatusModel;
class RecordingViewModel;
class SystemNotificationController;
class UserDefaults;
class WelcomeCard;

// The first-run flow shown in place of the window's layout: one centred card that signs the user in
// (the sign-in form as a wall), lets them choose the look and shows what recording can use, then
// marks onboarding complete. For a returning user who is signed out it is the sign-in wall only, as
// the window swaps it out once signed in. It changes the app only through its models. The card is
// centred while it fits and the page scrolls when the window is lower. Main thread.
class WelcomeFlowView : public QWidget {
    Q_OBJECT

public:
    // The models and services the flow reads and changes the app through. None is owned; each outlives
    // the flow.
    struct Environment {
        // Required.
        AccountModel* account = nullptr;
        AppPreferencesModel* preferences = nullptr;
        PermissionStatusModel* permissions = nullptr;
        // Asks for the permissions and marks onboarding complete.
        RecordingViewModel* recording = nullptr;
        UserDefaults* defaults = nullptr;
        ExternalURLOpener* urlOpener = nullptr;
        // Optional: without a controller the permissions step offers no notifications.
        SystemNotificationController* systemNotifications = nullptr;
        // Optional: becoming active again reads the permissions and notifications again.
        ApplicationActivitySource* activity = nullptr;
        // Optional: the sign-in form's clock.
        const AsyncClock* clock = nullptr;
        // Optional: whether the desktop asks for less motion; without it the steps fade.
        const DesktopReduceMotion* reduceMotion = nullptr;
    };

    // `hasCompletedOnboarding` is the flag when the window built the flow: with the account's status
    // it gives the first step (the sign-in step when the policy gives none).
    WelcomeFlowView(const Environment& environment, bool hasCompletedOnboarding, QWidget* parent = nullptr);
    // The same, starting at the step the window's gate already took from the policy.
    WelcomeFlowView(const Environment& environment, bool hasCompletedOnboarding, WelcomeStep startingStep,
                    QWidget* parent = nullptr);
    ~WelcomeFlowView() override;

    WelcomeStep currentStep() const { return currentStep_; }
    // The sign-in form while the first step shows; null otherwise.
    AuthFormView* authForm() const;
    WelcomeCard* card() const { return card_; }
    QScrollArea* scrollArea() const { return scroll_; }
    const QList<OnboardingPermissionRow*>& permissionRows() const { return rows_; }

    // Whether a step change fades the new step in (never while the desktop asks for less motion).
    bool isFadingStep() const;
    // Puts the focus on the first control of the step shown (the heading's first choice, or the step's
    // primary button), as a step that opens does: for a window that builds the flow again at a later
    // step once the user moved on.
    void focusCurrentStep();
    // The provider sign-in service for the sign-in form (tests hand in one with their own browser).
    void setProviderSignInService(std::shared_ptr<OAuthWebSignInService> service);

Q_SIGNALS:
    void currentStepChanged(WelcomeStep step);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStep(WelcomeStep step);
    // Where a step that just opened puts the focus: the heading's first choice, or the step's primary
    // button when it offers no choice.
    QWidget* stepFocusTarget() const;
    // The desktop asks for less motion: steps change without a fade.
    bool reducesMotion() const;
    QWidget* buildStepContent();
    QWidget* buildSignInStep();
    QWidget* buildAppearanceStep();
    QWidget* buildPermissionsStep();
    void retranslate();
    void advanceIfSignedIn();
    void requestPermissionsIfNeeded(WelcomeStep step);
    void refreshPermissionRows();
    QString localized(const char* key) const;

    Environment environment_;
    WelcomeStep currentStep_;
    bool hasAppeared_ = false;
    std::shared_ptr<OAuthWebSignInService> providerService_;

    QScrollArea* scroll_;
    WelcomeCard* card_;
    QPointer<AuthFormView> authForm_;
    AuthFormHeader* stepHeader_ = nullptr;
    QList<AppearanceOptionCard*> appearanceCards_;
    CorvelPillButton* continueButton_ = nullptr;
    QList<OnboardingPermissionRow*> rows_;
    CorvelPillButton* finishButton_ = nullptr;
};

} // namespace corvel
