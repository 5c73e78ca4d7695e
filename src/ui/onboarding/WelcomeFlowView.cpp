/*
 * Walks the user through sign-in, appearance and permissions, with one step's widgets in the card
 * at a time. setStep makes each move: it stores the step, builds its content, swaps it into the
 * card, then fades, focuses, signals and asks for permissions. A signed-in account status or a
 * click on the continue button leads there. The appearance and permissions builders end in
 * retranslate, which fills in the texts and also runs when the app language changes; permission
 * changes go to refreshPermissionRows. Pointers to a step's widgets are empty outside that step,
 * and handlers that can run later check for it.
 */
#include "ui/onboarding/WelcomeFlowView.h"

#include "account/AccountModel.h"
#include "account/AuthMethodAvailability.h"
#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "notices/SystemNotificationController.h"
#include "notices/WelcomeFlowPolicy.h"
#include "platform/ApplicationActivitySource.h"
#include "platform/DesktopReduceMotion.h"
#include "platform/DesktopSettingsOpener.h"
#include "recording/RecordingViewModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/AppearanceOptionCard.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/onboarding/AuthFormHeader.h"
#include "ui/onboarding/AuthFormView.h"
#include "ui/onboarding/NotificationPermissionRow.h"
#include "ui/onboarding/OnboardingPermissionRow.h"
#include "ui/onboarding/WelcomeCard.h"
#include "ui/onboarding/WelcomeCardShadow.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kStepFadeMs = 180;
constexpr int kPageSideMargin = 32;
constexpr int kPageVerticalMargin = 40;

AccountStatusKind welcomeStatusKind(AccountModel::Status::Kind kind) {
    using Kind = AccountModel::Status::Kind;
    switch (kind) {
    case Kind::checking:
        return AccountStatusKind::checking;
    case Kind::signedOut:
        return AccountStatusKind::signedOut;
    case Kind::awaitingVerification:
        return AccountStatusKind::awaitingVerification;
    case Kind::awaitingEmailCompletion:
        return AccountStatusKind::awaitingEmailCompletion;
    case Kind::signedIn:
        return AccountStatusKind::signedIn;
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn when
    // a kind is added.
    return AccountStatusKind::checking;
}

QWidget* stepColumn(QWidget* parent, int spacing, QVBoxLayout** layout) {
    auto* const column = new QWidget(parent); // owned by `parent`, then by the card
    *layout = new QVBoxLayout(column);        // owned by the column
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return column;
}

void fadeStepIn(QWidget* content) {
    auto* const effect = new QGraphicsOpacityEffect(content); // owned by the content
    // Transparent before the effect is attached, so the content isn't painted once at full
    // strength before the fade begins.
    effect->setOpacity(0);
    content->setGraphicsEffect(effect);
    auto* const fade = new QPropertyAnimation(effect, "opacity", effect); // owned by the effect
    fade->setDuration(kStepFadeMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Taking the effect away ends the offscreen drawing it costs, and is also how isFadingStep
    // learns that the fade is over.
    QObject::connect(fade, &QPropertyAnimation::finished, content,
                     [content] { content->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// Works out the starting step and passes it on. environment.account is read here before anything
// is built, so it must be set; when the policy names no step, sign-in is used.
WelcomeFlowView::WelcomeFlowView(const Environment& environment, bool hasCompletedOnboarding, QWidget* parent)
    : WelcomeFlowView(environment, hasCompletedOnboarding,
                      WelcomeFlowPolicy::startingStep(welcomeStatusKind(environment.account->status().kind()),
                                                      hasCompletedOnboarding)
                          .value_or(WelcomeStep::signIn),
                      parent) {}

// The flag goes unnamed because it only mattered for choosing startingStep. Of the environment's
// pointers, activity, systemNotifications, reduceMotion and clock may be null; account, defaults,
// preferences, permissions, recording and urlOpener must be set.
WelcomeFlowView::WelcomeFlowView(const Environment& environment, bool, WelcomeStep startingStep,
                                 QWidget* parent)
    : QWidget(parent)
    , environment_(environment)
    , currentStep_(startingStep)
    , scroll_(new QScrollArea(this))
    , card_(new WelcomeCard) {
    setObjectName(QStringLiteral("WelcomeFlowView"));
    corvelWindowSurface(this, CorvelTheme::Role::canvas);
    auto* const layout = new QVBoxLayout(this); // owned by this view
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The controls take the focus; the page follows it.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);

    // The page is at least as tall as the visible area, so the card sits in its middle while it
    // fits; a taller card makes the page scroll.
    auto* const page = new QWidget; // owned by the scroll area below
    corvelWindowSurface(page, CorvelTheme::Role::canvas);
    auto* const pageLayout = new QVBoxLayout(page); // owned by the page
    pageLayout->setContentsMargins(kPageSideMargin, kPageVerticalMargin, kPageSideMargin,
                                   kPageVerticalMargin);
    pageLayout->addStretch(1);
    auto* const row = new QHBoxLayout; // owned by the page's layout
    row->addStretch(1);
    row->addWidget(card_);
    row->addStretch(1);
    // Joining the row to the page's layout makes the page the card's parent. The shadow below
    // needs that done, since it takes the card's parent as its own.
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
    // Behind the card, in the page.
    new WelcomeCardShadow(*card_, WelcomeCard::kCornerRadius); // owned by the page
    scroll_->setWidget(page);
    corvelUseOverlayScrollers(scroll_);
    corvelScrollEdgeFades(scroll_, CorvelTheme::Role::canvas);

    AccountModel* const account = environment_.account;
    connect(account, &AccountModel::statusChanged, this, &WelcomeFlowView::advanceIfSignedIn);
    followAppLanguage(*environment_.defaults, this, [this] { retranslate(); });
    if (environment_.activity != nullptr) {
        // Coming back to the app may follow a change in the system's settings, so the notification
        // state is read again, but only while the permissions step is current.
        connect(environment_.activity, &ApplicationActivitySource::becameActive, this, [this] {
            SystemNotificationController* const notifications = environment_.systemNotifications;
            if (currentStep_ == WelcomeStep::permissions && notifications != nullptr) {
                notifications->refreshAuthorizationStatus();
            }
        });
    }
    PermissionStatusModel* const permissions = environment_.permissions;
    // On the other steps rows_ is empty and these calls do nothing.
    connect(permissions, &PermissionStatusModel::hasAudioCapturePermissionChanged, this,
            &WelcomeFlowView::refreshPermissionRows);
    connect(permissions, &PermissionStatusModel::hasMicrophonePermissionChanged, this,
            &WelcomeFlowView::refreshPermissionRows);
    // A click on a card's handler only stores the preference; the selection is updated from the
    // signal, so a change made elsewhere shows here as well.
    connect(environment_.preferences, &AppPreferencesModel::appearanceChanged, this, [this] {
        const AppAppearance chosen = environment_.preferences->appearance();
        for (AppearanceOptionCard* const option : std::as_const(appearanceCards_)) {
            option->setSelected(option->appearance() == chosen);
        }
    });
    // Placed directly, not through setStep: the first step gets no fade and no signal, and its
    // permission requests wait for showEvent.
    card_->setContent(buildStepContent());
}

WelcomeFlowView::~WelcomeFlowView() = default;

// Out of line: the guarded pointer needs the whole type, which the header only declares.
AuthFormView* WelcomeFlowView::authForm() const {
    return authForm_.data();
}

QString WelcomeFlowView::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *environment_.defaults);
}

void WelcomeFlowView::setProviderSignInService(std::shared_ptr<OAuthWebSignInService> service) {
    // Kept as well as passed on: a sign-in form that exists takes the service now, and one built
    // later gets it in buildSignInStep.
    providerService_ = std::move(service);
    if (AuthFormView* const form = authForm_.data(); form != nullptr) {
        form->setProviderSignInService(providerService_);
    }
}

QWidget* WelcomeFlowView::buildStepContent() {
    // The card is about to delete the old step's widgets, so each pointer to them is dropped
    // first; a signal that arrives on another step then finds null or an empty list and not a dead
    // widget.
    authForm_ = nullptr;
    stepHeader_ = nullptr;
    appearanceCards_.clear();
    continueButton_ = nullptr;
    rows_.clear();
    finishButton_ = nullptr;
    switch (currentStep_) {
    case WelcomeStep::signIn:
        return buildSignInStep();
    case WelcomeStep::appearance:
        return buildAppearanceStep();
    case WelcomeStep::permissions:
        return buildPermissionsStep();
    }
    return buildSignInStep();
}

// The form gets its parent when setContent puts it in the card. retranslate leaves this step
// alone, and the provider service and the clock are passed on only if they are set.
QWidget* WelcomeFlowView::buildSignInStep() {
    auto* const form = new AuthFormView(*environment_.account, AuthFormView::Mode::signIn,
                                        AuthMethodAvailability::fromProcessEnvironment(),
                                        AuthFormView::Presentation::wall, *environment_.defaults,
                                        *environment_.urlOpener); // owned by the card
    if (providerService_) {
        form->setProviderSignInService(providerService_);
    }
    if (const AsyncClock* const clock = environment_.clock; clock != nullptr) {
        form->setClock(*clock);
    }
    authForm_ = form;
    return form;
}

QWidget* WelcomeFlowView::buildAppearanceStep() {
    QVBoxLayout* layout = nullptr;
    // A child added to a visible card stays hidden until it is shown, so the half-built column
    // doesn't appear before setContent shows it.
    QWidget* const column = stepColumn(card_, 28, &layout);
    stepHeader_ = new AuthFormHeader(AuthFormHeader::Emblem::brandMark, true, column); // owned by the column
    layout->addWidget(stepHeader_);
    auto* const choices = new QHBoxLayout; // owned by the column's layout
    choices->setSpacing(10);
    const AppAppearance chosen = environment_.preferences->appearance();
    for (const AppAppearance appearance :
         {AppAppearance::system, AppAppearance::light, AppAppearance::dark}) {
        auto* const option = new AppearanceOptionCard(
            appearance, appearance == chosen, AppearanceOptionCard::Size::regular, *environment_.defaults,
            column); // owned by the column
        connect(option, &QAbstractButton::clicked, this,
                [this, appearance] { environment_.preferences->setAppearance(appearance); });
        appearanceCards_.append(option);
        choices->addWidget(option);
    }
    layout->addLayout(choices);
    continueButton_ =
        new CorvelPillButton(QString(), CorvelPillButton::Variant::primary, column); // owned by the column
    continueButton_->setObjectName(QStringLiteral("welcomeContinueButton"));
    layout->addWidget(continueButton_);
    connect(continueButton_, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<WelcomeStep> next = nextWelcomeStep(currentStep_)) {
            setStep(*next);
        }
    });
    // Runs last, since it writes to the header and the button and checks only the header for null.
    retranslate();
    return column;
}

QWidget* WelcomeFlowView::buildPermissionsStep() {
    QVBoxLayout* layout = nullptr;
    QWidget* const column = stepColumn(card_, 20, &layout);
    stepHeader_ = new AuthFormHeader(AuthFormHeader::Emblem::brandMark, true, column); // owned by the column
    layout->addWidget(stepHeader_);
    QVBoxLayout* rowLayout = nullptr;
    QWidget* const rowColumn = stepColumn(column, 10, &rowLayout);
    PermissionManager& manager = environment_.recording->permissionManager();
    // Built with the permission's present state, so one granted earlier shows its check mark
    // without an entrance; the texts come from retranslate below.
    auto* const sound = new OnboardingPermissionRow(
        QStringLiteral("waveform"), {}, environment_.permissions->hasAudioCapturePermission(),
        [&manager] { manager.requestAudioCapturePermission(); }, rowColumn); // owned by the rows
    sound->setObjectName(QStringLiteral("OnboardingPermissionRow-sound"));
    auto* const microphone = new OnboardingPermissionRow(
        QStringLiteral("mic.fill"), {}, environment_.permissions->hasMicrophonePermission(),
        [&manager] { manager.requestMicrophonePermission(); }, rowColumn); // owned by the rows
    microphone->setObjectName(QStringLiteral("OnboardingPermissionRow-microphone"));
    // refreshPermissionRows goes by position: sound at 0 and microphone at 1, matching its key and
    // state arrays. Any further row has to come after them.
    rows_ = {sound, microphone};
    sound->setMotion(environment_.reduceMotion);
    microphone->setMotion(environment_.reduceMotion);
    rowLayout->addWidget(sound);
    rowLayout->addWidget(microphone);
    if (SystemNotificationController* const notifications = environment_.systemNotifications;
        notifications != nullptr) {
        auto* const row = new NotificationPermissionRow(*notifications, *environment_.defaults,
                                                        &DesktopSettingsOpener::isAvailable,
                                                        rowColumn); // owned by the rows
        row->setMotion(environment_.reduceMotion);
        // Third in the list, so the loop over the first two doesn't overwrite its texts.
        rows_.append(row);
        rowLayout->addWidget(row);
    }
    layout->addWidget(rowColumn);
    finishButton_ =
        new CorvelPillButton(QString(), CorvelPillButton::Variant::primary, column); // owned by the column
    finishButton_->setObjectName(QStringLiteral("welcomeFinishButton"));
    layout->addWidget(finishButton_);
    // Never disabled: what was not granted can be granted later in the settings.
    connect(finishButton_, &QAbstractButton::clicked, this,
            [this] { environment_.recording->completeOnboarding(); });
    retranslate();
    return column;
}

// The appearance and permissions steps share stepHeader_, so currentStep_ tells which texts belong
// in it. A header that exists means the step's button does too, because the builders call this
// after making both.
void WelcomeFlowView::retranslate() {
    if (currentStep_ == WelcomeStep::appearance && stepHeader_ != nullptr) {
        stepHeader_->setTexts(localized("appearance_step_title"), localized("appearance_step_subtitle"));
        continueButton_->setText(localized("continue"));
        continueButton_->setAccessibleName(continueButton_->text());
        continueButton_->setAccessibleDescription(localized("accessibility_continue_hint"));
    }
    if (currentStep_ == WelcomeStep::permissions && stepHeader_ != nullptr) {
        stepHeader_->setTexts(localized("permissions_title"), localized("permissions_step_subtitle"));
        finishButton_->setText(localized("start_recording_onboarding"));
        finishButton_->setAccessibleName(finishButton_->text());
        finishButton_->setAccessibleDescription(localized("accessibility_start_recording_onboarding_hint"));
        refreshPermissionRows();
    }
}

void WelcomeFlowView::refreshPermissionRows() {
    // Empty outside the permissions step, where rows 0 and 1 are added together.
    if (rows_.size() < 2) {
        return;
    }
    const std::pair<const char*, const char*> keys[] = {
        {"permission_record_audio", "permission_record_audio_desc"},
        {"permission_microphone", "permission_microphone_desc"},
    };
    const bool granted[] = {environment_.permissions->hasAudioCapturePermission(),
                            environment_.permissions->hasMicrophonePermission()};
    for (int index = 0; index < 2; ++index) {
        // The refusal stays empty, so a permission that isn't granted keeps its button here.
        OnboardingPermissionRow::Texts texts;
        texts.title = localized(keys[index].first);
        texts.description = localized(keys[index].second);
        texts.actionTitle = localized("grant");
        texts.actionHint = localized("grant_permission");
        texts.granted = localized("granted");
        texts.notGranted = localized("not_granted");
        rows_[index]->setTexts(texts);
        // Does nothing when the state is unchanged, so a language change renews the texts without
        // replaying the check mark's entrance.
        rows_[index]->setGranted(granted[index]);
    }
}

void WelcomeFlowView::focusCurrentStep() {
    KeyboardFocusRing::land(stepFocusTarget());
}

QWidget* WelcomeFlowView::stepFocusTarget() const {
    switch (currentStep_) {
    case WelcomeStep::signIn:
        // The sign-in form puts the focus in its own fields as its steps change.
        return nullptr;
    case WelcomeStep::appearance:
        if (!appearanceCards_.isEmpty()) {
            return appearanceCards_.constFirst();
        }
        return continueButton_;
    case WelcomeStep::permissions:
        // A row's own button hides when its permission is granted, but this one stays, so the
        // focus has a lasting place.
        return finishButton_;
    }
    return nullptr;
}

// The opacity effect doubles as the flag: fadeStepIn attaches it and removes it when the fade
// ends.
bool WelcomeFlowView::isFadingStep() const {
    const QWidget* const content = card_->content();
    return content != nullptr && qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect()) != nullptr;
}

bool WelcomeFlowView::reducesMotion() const {
    const DesktopReduceMotion* const motion = environment_.reduceMotion;
    return motion != nullptr && motion->reduceMotion();
}

void WelcomeFlowView::setStep(WelcomeStep step) {
    // Asking for the current step changes nothing: no rebuild, no fade and no second signal.
    if (currentStep_ == step) {
        return;
    }
    // Stored before the content is built, because buildStepContent and retranslate choose by it.
    currentStep_ = step;
    // The control that moved the user on goes with its step: let go of it first, so that Qt does not
    // hand the focus to some other control (and a screen reader announce it) on its way out.
    if (QWidget* const focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    QWidget* const content = buildStepContent();
    card_->setContent(content);
    if (isVisible() && !reducesMotion()) {
        fadeStepIn(content);
    }
    // Only now is the new content in the card and shown, so its controls can take the focus.
    focusCurrentStep();
    Q_EMIT currentStepChanged(step);
    requestPermissionsIfNeeded(step);
}

void WelcomeFlowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show counts: hiding and showing the view again asks for nothing. A view that
    // starts on the permissions step makes its requests here, since setStep didn't run for it.
    if (!hasAppeared_) {
        hasAppeared_ = true;
        requestPermissionsIfNeeded(currentStep_);
    }
}

void WelcomeFlowView::advanceIfSignedIn() {
    // The status can change more than once, and a signed-in status on a later step must not push
    // the user further.
    if (currentStep_ != WelcomeStep::signIn ||
        environment_.account->status().kind() != AccountModel::Status::Kind::signedIn) {
        return;
    }
    if (const std::optional<WelcomeStep> next = nextWelcomeStep(currentStep_)) {
        setStep(*next);
    }
}

void WelcomeFlowView::requestPermissionsIfNeeded(WelcomeStep step) {
    if (step != WelcomeStep::permissions) {
        return;
    }
    AppPresentationModel& presentation = environment_.recording->appPresentationModel();
    if (!presentation.hasAutoRequestedOnboardingPermissions()) {
        // Marked before the requests go out, so a call that comes back here during them, or a
        // later visit, doesn't ask a second time.
        presentation.setHasAutoRequestedOnboardingPermissions(true);
        PermissionManager& manager = environment_.recording->permissionManager();
        manager.requestAudioCapturePermission();
        manager.requestMicrophonePermission();
    }
    // Outside the flag: the notification state is read at each arrival on this step, as it can
    // have changed since.
    if (SystemNotificationController* const notifications = environment_.systemNotifications;
        notifications != nullptr) {
        notifications->start();
        notifications->refreshAuthorizationStatus();
    }
}

} // namespace corvel
