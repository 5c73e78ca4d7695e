/*
 * Shows a failed step with its suggestion and up to three buttons, and passes clicks on as
 * signals; it neither carries out an action nor hides itself. setError stores the error and calls
 * retranslate, which works out from the stored error which parts are visible and fills in their
 * texts. The message comes in as finished text that retranslate leaves alone, so after a language
 * change the owner also has to call setError with a newly translated message.
 */
#include "ui/menubar/RecordingErrorMenuBanner.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/menubar/WrappingRowLayout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

RecordingErrorMenuBanner::RecordingErrorMenuBanner(const UserDefaults& defaults, QWidget* parent)
    : CorvelBannerFrame(Role::errorSurface, ThemeColor(Role::error, 0.18), parent)
    , defaults_(defaults)
    , message_(corvelLabel(QString(), CorvelTextRole::footnote, this,
                           {.wrap = true,
                            .horizontal = QSizePolicy::Expanding,
                            .vertical = QSizePolicy::Minimum,
                            .color = Role::error}))
    , suggestion_(corvelLabel(QString(), CorvelTextRole::fine, this,
                              {.wrap = true,
                               .horizontal = QSizePolicy::Expanding,
                               .vertical = QSizePolicy::Minimum,
                               .color = Role::textMuted}))
    , recovery_(new CorvelButton(QString(), CorvelButtonVariant::primary, true, this))
    , retry_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this))
    , dismiss_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this)) {
    // Created without a parent; addLayout below hands it to the column, which then owns it.
    auto* buttons = new WrappingRowLayout(8);
    buttons->addWidget(recovery_);
    buttons->addWidget(retry_);
    buttons->addWidget(dismiss_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(message_);
    column->addWidget(suggestion_);
    column->addLayout(buttons);
    connect(recovery_, &QAbstractButton::clicked, this, [this] {
        // The action is read at the click, not captured when connecting, so the button sends the
        // action of the error shown now. The test covers a banner without an error or without an
        // action.
        if (error_ && error_->recoveryAction) {
            Q_EMIT recoveryRequested(*error_->recoveryAction);
        }
    });
    connect(retry_, &QAbstractButton::clicked, this, &RecordingErrorMenuBanner::retryRequested);
    connect(dismiss_, &QAbstractButton::clicked, this, &RecordingErrorMenuBanner::dismissRequested);
    // No error is set yet, so this hides the suggestion, recovery and retry and leaves dismiss as
    // the only visible button.
    retranslate();
}

void RecordingErrorMenuBanner::setError(const QString& message, const std::optional<RecordingError>& error) {
    // Stored before retranslate runs, because retranslate reads the suggestion, the action and the
    // retry flag from it.
    error_ = error;
    message_->setText(message);
    retranslate();
}

void RecordingErrorMenuBanner::retranslate() {
    const std::optional<QString> suggestion = error_ ? error_->recoverySuggestion : std::nullopt;
    suggestion_->setText(suggestion.value_or(QString()));
    // Visibility follows whether a suggestion is present, not its length, so a present but empty
    // text still keeps its row.
    suggestion_->setVisible(suggestion.has_value());
    const bool hasRecovery = error_ && error_->recoveryAction;
    // The title comes from the action itself, so it can be asked for only when there is one.
    // Otherwise the old text stays on the button, which is hidden below.
    if (hasRecovery) {
        recovery_->setText(error_->recoveryAction->buttonTitle(defaults_));
        recovery_->updateGeometry();
    }
    recovery_->setVisible(hasRecovery);
    // Independent of the recovery button: an error with an action and canRetry false shows
    // recovery and dismiss, and one with canRetry alone shows retry and dismiss.
    retry_->setVisible(error_ && error_->canRetry);
    retry_->setText(LocalizationSupport::localizedString(QStringLiteral("retry"), defaults_));
    retry_->setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("accessibility_retry"), defaults_));
    retry_->setAccessibleDescription(
        LocalizationSupport::localizedString(QStringLiteral("accessibility_retry_hint"), defaults_));
    dismiss_->setText(LocalizationSupport::localizedString(QStringLiteral("dismiss"), defaults_));
    dismiss_->setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("accessibility_dismiss"), defaults_));
    dismiss_->setAccessibleDescription(
        LocalizationSupport::localizedString(QStringLiteral("accessibility_dismiss_hint"), defaults_));
    // Translated titles differ in width, so the row has to measure the buttons again and may break
    // at another place.
    retry_->updateGeometry();
    dismiss_->updateGeometry();
}

} // namespace corvel
