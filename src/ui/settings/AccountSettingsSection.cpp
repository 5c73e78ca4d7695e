/*
 * Shows one of three bodies below a heading, chosen from the account's status: the signed-in card
 * with plan and banners, a banner while verification is awaited, or the signed-out card. Model
 * signals and language changes all lead to rebuild(), which reads the model afresh and replaces
 * the body, except that a signed-out body already in place is kept. The static functions work out
 * the remaining time, the upgrade link and the quota warning from an entitlement and a moment
 * passed in, so they depend on no widget. Sign-out runs on the model only after a confirmation
 * box.
 */
#include "ui/settings/AccountSettingsSection.h"

#include "account/AccountModel.h"
#include "account/AuthMethodAvailability.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/RememberedHeightLabel.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/onboarding/AuthFormView.h"
#include "ui/settings/SettingsConfirmationBox.h"
#include "ui/shared/AccountAvatar.h"
#include "ui/shared/AuthBanner.h"
#include "ui/shared/EntitlementSummaryView.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

QString localized(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

CorvelCard* raisedCard(QWidget* content, QWidget* parent) {
    auto* card = new CorvelCard(12, Role::surfaceRaised, 12, parent);
    card->setContent(content);
    return card;
}

} // namespace

AccountSettingsSection::AccountSettingsSection(AccountModel& account, const UserDefaults& defaults,
                                               const AsyncClock& clock, ExternalURLOpener* opener,
                                               QWidget* parent)
    : QWidget(parent)
    , account_(account)
    , defaults_(defaults)
    , clock_(clock)
    , opener_(opener) {
    setObjectName(QStringLiteral("AccountSettingsSection"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textRoleFont(CorvelTextRole::heading));
    layout_->addWidget(title_);
    // One slot can serve all of these signals because rebuild() takes no argument and looks up
    // everything it shows in the model.
    for (const auto signal :
         {&AccountModel::statusChanged, &AccountModel::entitlementChanged,
          &AccountModel::recordingAuthorizationChanged, &AccountModel::errorMessageChanged}) {
        connect(&account_, signal, this, &AccountSettingsSection::rebuild);
    }
    followAppLanguage(defaults_, this, [this] { rebuild(); });
    // Builds the first body without waiting for a signal; title_ and layout_ must exist by now, as
    // rebuild() uses both.
    rebuild();
}

// Takes the tighter of the two windows: 3600 seconds left in the month and 600 today give 600, and
// without a daily figure the result is 3600. A negative month is returned untouched, so -50 for
// the month and -80 for the day give -50.
qint64 AccountSettingsSection::remainingRecordingSeconds(const APIEntitlement& entitlement,
                                                         const QDateTime& now) {
    const qint64 monthly = entitlement.monthlyRemainingSeconds();
    if (const std::optional<qint64> daily = entitlement.remainingDailySeconds(now); daily && monthly >= 0) {
        return std::min(monthly, *daily);
    }
    return monthly;
}

// With 5 seconds left, the link is offered if the month is the binding window, since a larger plan
// would help, and withheld if the day is.
std::optional<QUrl> AccountSettingsSection::upgradeURL(const APIEntitlement& entitlement,
                                                       const QDateTime& now) {
    if (entitlement.plan == QLatin1String("pro") || entitlement.plan == QLatin1String("pro_plus")) {
        return std::nullopt;
    }
    // The comparison is inclusive: exactly 10 seconds still counts as time left, 9 does not.
    // quotaBannerText() uses the same limit, so the link and the warning switch at the same point.
    if (remainingRecordingSeconds(entitlement, now) >= kUsedUpSeconds ||
        entitlement.bindingWindow(now) == APIEntitlement::QuotaWindow::month) {
        return entitlement.upgradeURL;
    }
    return std::nullopt;
}

// Prefers the lock message the entitlement supplies and falls back to the monthly text when it
// supplies none, so a used-up allowance always gets some warning.
std::optional<QString> AccountSettingsSection::quotaBannerText(const APIEntitlement& entitlement,
                                                               const UserDefaults& defaults,
                                                               const QDateTime& now) {
    if (remainingRecordingSeconds(entitlement, now) >= kUsedUpSeconds) {
        return std::nullopt;
    }
    return entitlement.quotaLockMessage(defaults, now)
        .value_or(localized("quota_monthly_limit_reached", defaults));
}

// Checking and awaitingEmailCompletion share the signed-out body, so moving between them and
// signedOut keeps the sign-in form in rebuild(). There is no default label, which lets the
// compiler warn when a new kind is not handled.
AccountSettingsSection::Body AccountSettingsSection::bodyFor(AccountModel::Status::Kind status) {
    switch (status) {
    case AccountModel::Status::Kind::signedIn:
        return Body::signedIn;
    case AccountModel::Status::Kind::awaitingVerification:
        return Body::awaitingVerification;
    case AccountModel::Status::Kind::checking:
    case AccountModel::Status::Kind::signedOut:
    case AccountModel::Status::Kind::awaitingEmailCompletion:
        break;
    }
    return Body::signedOut;
}

void AccountSettingsSection::rebuild() {
    title_->setText(localized("account_section_title", defaults_));
    const AccountModel::Status& status = account_.status();
    const Body body = bodyFor(status.kind());
    // The null test matters on the first call: shownBody_ starts as signedOut before anything is
    // built, and without the test a signed-out start would return early with no body and a null
    // help_.
    if (body == Body::signedOut && shownBody_ == Body::signedOut && body_ != nullptr) {
        // The sign-in form keeps what the user typed, its step and a running provider sign-in for
        // as long as the account stays signed out; it follows the account's changes by itself.
        help_->setText(localized("account_signed_out_help", defaults_));
        return;
    }
    // Deletion waits for the event loop because the signal that led here may have been raised from
    // a child of this body, which must survive until that call returns. Hiding it now keeps the
    // old body from showing beside the new one.
    if (body_ != nullptr) {
        body_->hide();
        body_->deleteLater();
    }
    // These point into the body being dropped. Clearing them first means that afterwards only
    // widgets of the new body are reachable through the accessors.
    signOut_ = nullptr;
    summary_ = nullptr;
    form_ = nullptr;
    help_ = nullptr;
    shownBody_ = body;
    // Must group the kinds as bodyFor() does: shownBody_ comes from there and body_ from here, and
    // the early return above relies on the two agreeing.
    switch (status.kind()) {
    case AccountModel::Status::Kind::signedIn:
        body_ = buildSignedIn(status.user() ? status.user()->email : QString());
        break;
    case AccountModel::Status::Kind::awaitingVerification:
        body_ = new AuthBanner(
            text::fillPlaceholders(localized("auth_verify_subtitle", defaults_), {status.email()}),
            AuthBanner::Tone::warning, this);
        break;
    case AccountModel::Status::Kind::checking:
    case AccountModel::Status::Kind::signedOut:
    case AccountModel::Status::Kind::awaitingEmailCompletion:
        body_ = buildSignedOut();
        break;
    }
    layout_->addWidget(body_);
}

// Stacks the identity card, the plan summary and up to three banners (quota, expired grace,
// error). It sets signOut_, and summary_ only when the model has an entitlement.
QWidget* AccountSettingsSection::buildSignedIn(const QString& email) {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* identity = new QWidget;
    auto* row = new QHBoxLayout(identity);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AccountAvatar(email, 32, identity));
    auto* address = new QLabel(email, identity);
    // Keeps an address that happens to look like markup from being rendered as rich text.
    address->setTextFormat(Qt::PlainText);
    address->setFont(textRoleFont(CorvelTextRole::control));
    address->setMinimumWidth(40);
    // Ignored makes the layout disregard the label's own width hint, so a long address is
    // squeezed, down to 40 pixels, instead of widening the section. The stretch of 1 then hands it
    // the width the avatar and button leave over.
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(address, 1);
    signOut_ = new CorvelButton(localized("account_sign_out", defaults_), CorvelButtonVariant::secondary,
                                false, identity);
    signOut_->setAccessibleName(signOut_->text());
    connect(signOut_, &QAbstractButton::clicked, this, &AccountSettingsSection::confirmSignOut);
    row->addWidget(signOut_);
    column->addWidget(raisedCard(identity, body));

    // One reading of the clock serves both the link and the banner, so they cannot land on
    // different sides of a day or month boundary.
    const QDateTime now = clock_.now();
    if (const std::optional<APIEntitlement>& entitlement = account_.entitlement()) {
        summary_ = new EntitlementSummaryView(*entitlement, upgradeURL(*entitlement, now), defaults_, clock_,
                                              opener_, body);
        column->addWidget(summary_);
        if (const std::optional<QString> banner = quotaBannerText(*entitlement, defaults_, now)) {
            column->addWidget(new AuthBanner(*banner, AuthBanner::Tone::warning, body));
        }
    }
    // Independent of the entitlement: this banner appears even when no plan has been loaded.
    if (account_.recordingAuthorization().kind() == RecordingAuthorization::Kind::graceExpired) {
        column->addWidget(
            new AuthBanner(localized("account_grace_expired", defaults_), AuthBanner::Tone::error, body));
    }
    if (const std::optional<QString>& error = account_.errorMessage()) {
        column->addWidget(new AuthBanner(*error, AuthBanner::Tone::error, body));
    }
    return body;
}

QWidget* AccountSettingsSection::buildSignedOut() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    help_ = new RememberedHeightLabel(content);
    help_->setText(localized("account_signed_out_help", defaults_));
    help_->setWordWrap(true);
    help_->setFont(textRoleFont(CorvelTextRole::meta));
    ThemeColorBinding::bind(help_, {{QPalette::WindowText, Role::textMuted}});
    column->addWidget(help_);
    // The form takes the opener by reference, so without one the card holds just the help text and
    // form_ stays null.
    if (opener_ != nullptr) {
        // The methods are read from the environment each time the card is built.
        form_ = new AuthFormView(account_, AuthFormView::Mode::signIn,
                                 AuthMethodAvailability::fromProcessEnvironment(),
                                 AuthFormView::Presentation::embedded, defaults_, *opener_, content);
        column->addWidget(form_);
    }
    return raisedCard(content, this);
}

void AccountSettingsSection::confirmSignOut() {
    // The guarded pointer turns null by itself once the box is destroyed; while a box exists, a
    // further click is ignored instead of stacking a second one.
    if (confirmation_ != nullptr) {
        return;
    }
    auto* box = SettingsConfirmationBox::make(localized("account_sign_out_confirm_title", defaults_),
                                              localized("account_sign_out_confirm_message", defaults_), this);
    QPushButton* const confirm =
        box->addButton(localized("account_sign_out", defaults_), QMessageBox::DestructiveRole);
    QPushButton* const cancel = box->addButton(localized("cancel", defaults_), QMessageBox::RejectRole);
    // Both Enter and Escape lead to cancel, so signing out takes a deliberate press of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    confirmation_ = box;
    const QPointer<AccountModel> account = &account_;
    connect(confirm, &QAbstractButton::clicked, &account_, [account] {
        // Tied to the model, not this section: the sign-out completes even when the page goes away.
        if (AccountModel* const model = account.data(); model != nullptr) {
            QCoro::connect(model->signOut(), model, [] {});
        }
    });
    // Returns at once; the answer arrives through the click connection above, not as a return
    // value.
    box->open();
}

// Does not wait for the refresh: the empty callback ignores its completion, and changes in the
// model reach the section through the signals connected in the constructor. Show events sent by
// the window system, as when a minimised window is restored, refresh too.
void AccountSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (account_.status().kind() == AccountModel::Status::Kind::signedIn) {
        QCoro::connect(account_.refreshAccount(), this, [] {});
    }
}

} // namespace corvel
