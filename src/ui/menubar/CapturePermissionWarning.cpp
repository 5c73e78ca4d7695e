/*
 * Builds a warning from a symbol, a wrapping message and two buttons, and passes the clicks on as
 * signals; asking for the permission and opening the settings are left to whoever is connected.
 * The texts are looked up in retranslate(), which the constructor runs once and the host has to
 * call again after a language change.
 */
#include "ui/menubar/CapturePermissionWarning.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/menubar/WrappingRowLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

CapturePermissionWarning::CapturePermissionWarning(const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , icon_(new CorvelSymbolView(QStringLiteral("exclamationmark.triangle"), 11, Role::warning, this))
    , message_(corvelLabel(QString(), CorvelTextRole::footnote, this,
                           {.wrap = true,
                            .horizontal = QSizePolicy::Expanding,
                            .vertical = QSizePolicy::Minimum,
                            .color = Role::warning}))
    , grant_(new CorvelButton(QString(), CorvelButtonVariant::primary, true, this))
    , settings_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this)) {
    // This layout and the button row start without a parent; column->addLayout() takes ownership
    // of both further down.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    line->addWidget(icon_, 0, Qt::AlignTop);
    line->addWidget(message_, 1);
    auto* buttons = new WrappingRowLayout(8);
    buttons->addWidget(grant_);
    buttons->addWidget(settings_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(line);
    column->addLayout(buttons);
    connect(grant_, &QAbstractButton::clicked, this, &CapturePermissionWarning::grantRequested);
    connect(settings_, &QAbstractButton::clicked, this, &CapturePermissionWarning::systemSettingsRequested);
    retranslate();
}

// The constructor leaves the settings button shown, so a host that has no settings tool to open
// must call this with false.
void CapturePermissionWarning::setOffersSystemSettings(bool offers) {
    settings_->setVisible(offers);
}

// Both button titles are renewed even while the settings button is hidden, so showing it later
// needs no further call.
void CapturePermissionWarning::retranslate() {
    message_->setText(
        LocalizationSupport::localizedString(QStringLiteral("audio_capture_permission_required"), defaults_));
    grant_->setText(LocalizationSupport::localizedString(QStringLiteral("grant_permission"), defaults_));
    settings_->setText(
        LocalizationSupport::localizedString(QStringLiteral("open_system_settings"), defaults_));
    grant_->updateGeometry();
    settings_->updateGeometry();
}

} // namespace corvel
