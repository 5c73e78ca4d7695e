/*
 * Builds a panel with an explanation, an install button, a download button and a quit row, and
 * passes each click on as its own signal without acting on it. The one changing state is whether
 * install is offered, set through setCanInstall; download and quit stay available either way.
 * Texts are filled in by retranslate, which the owner calls again after a language change.
 */
#include "ui/menubar/UpdateRequiredMenu.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/menubar/MenuDivider.h"
#include "ui/menubar/MenuItemButton.h"
#include "ui/menubar/MenuQuitRow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// The text stays empty until retranslate sets it. Expanding makes both buttons fill the row
// whatever their titles, and Fixed keeps them at their hinted height. The parent owns the button.
CorvelButton* fullWidthButton(CorvelButtonVariant variant, QWidget* parent) {
    auto* button = new CorvelButton(QString(), variant, false, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

UpdateRequiredMenu::UpdateRequiredMenu(const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , body_(corvelLabel(QString(), CorvelTextRole::meta, this,
                        {.wrap = true,
                         .horizontal = QSizePolicy::Expanding,
                         .vertical = QSizePolicy::Minimum,
                         .color = Role::textMuted}))
    , install_(fullWidthButton(CorvelButtonVariant::primary, this))
    , download_(fullWidthButton(CorvelButtonVariant::secondary, this))
    , quit_(MenuQuitRow::make(this)) {
    auto* content = new QVBoxLayout;
    // The margins belong to the inner layout alone, so the divider and the quit row below span the
    // full width.
    content->setContentsMargins(10, 10, 10, 10);
    content->setSpacing(10);
    content->addWidget(body_);
    content->addWidget(install_);
    content->addWidget(download_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(content);
    column->addWidget(new MenuDivider(this));
    column->addWidget(quit_);
    connect(install_, &QAbstractButton::clicked, this, &UpdateRequiredMenu::installRequested);
    connect(download_, &QAbstractButton::clicked, this, &UpdateRequiredMenu::downloadRequested);
    connect(quit_, &QAbstractButton::clicked, this, &UpdateRequiredMenu::quitRequested);
    // The body and both buttons were created with empty texts, so this has to run before the panel
    // is shown.
    retranslate();
}

void UpdateRequiredMenu::setCanInstall(bool canInstall) {
    // Hidden, not disabled: the layout closes the gap and download moves up. Until the first call
    // the install button counts as available.
    install_->setVisible(canInstall);
}

void UpdateRequiredMenu::retranslate() {
    body_->setText(LocalizationSupport::localizedString(QStringLiteral("update_required_body"), defaults_));
    install_->setText(
        LocalizationSupport::localizedString(QStringLiteral("update_install_action"), defaults_));
    download_->setText(
        LocalizationSupport::localizedString(QStringLiteral("update_download_manually_action"), defaults_));
    // The quit row was made by MenuQuitRow, which also sets its texts.
    MenuQuitRow::retranslate(quit_, defaults_);
}

} // namespace corvel
