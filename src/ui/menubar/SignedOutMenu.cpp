/*
 * Builds the signed-out panel as a column: an optional warning line, the help text, the sign-in
 * button, a divider and the quit row. Clicks leave as signals, and the owner does the signing in
 * and quitting. The warning is controlled by setInvalidationMessage alone, while retranslate
 * renews the other texts, so a warning already shown keeps its language until the owner passes it
 * again.
 */
#include "ui/menubar/SignedOutMenu.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/menubar/MenuDivider.h"
#include "ui/menubar/MenuItemButton.h"
#include "ui/menubar/MenuQuitRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

// The icon and the reason label take reasonLine_ as their parent. Members are initialized in the
// order the class declares them, so reasonLine_ has to stay declared before both.
SignedOutMenu::SignedOutMenu(const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , reasonLine_(new QWidget(this))
    , reasonIcon_(new CorvelSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, Role::warning,
                                       reasonLine_))
    , reason_(corvelLabel(QString(), CorvelTextRole::compactControl, reasonLine_,
                          {.wrap = true,
                           .horizontal = QSizePolicy::Expanding,
                           .vertical = QSizePolicy::Minimum,
                           .color = Role::warning}))
    , help_(corvelLabel(QString(), CorvelTextRole::meta, this,
                        {.wrap = true,
                         .horizontal = QSizePolicy::Expanding,
                         .vertical = QSizePolicy::Minimum,
                         .color = Role::textMuted}))
    , signIn_(new CorvelButton(QString(), CorvelButtonVariant::primary, false, this))
    , quit_(MenuQuitRow::make(this)) {
    auto* reasonRow = new QHBoxLayout(reasonLine_);
    reasonRow->setContentsMargins(0, 0, 0, 0);
    reasonRow->setSpacing(6);
    // Aligned to the top so the icon stays beside the first line when the reason wraps; the
    // label's stretch of 1 gives it the rest of the width.
    reasonRow->addWidget(reasonIcon_, 0, Qt::AlignTop);
    reasonRow->addWidget(reason_, 1);
    signIn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    signIn_->setFocusPolicy(Qt::StrongFocus);
    auto* content = new QVBoxLayout;
    // Only this inner layout has margins. The outer column has none, so the divider and the quit
    // row reach the panel's edges.
    content->setContentsMargins(10, 10, 10, 10);
    content->setSpacing(10);
    content->addWidget(reasonLine_);
    content->addWidget(help_);
    content->addWidget(signIn_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(content);
    column->addWidget(new MenuDivider(this));
    column->addWidget(quit_);
    // There is no reason at first. A hidden widget takes no room in the layout, so the help text
    // moves up to the top.
    reasonLine_->hide();
    connect(signIn_, &QAbstractButton::clicked, this, &SignedOutMenu::signInRequested);
    connect(quit_, &QAbstractButton::clicked, this, &SignedOutMenu::quitRequested);
    retranslate();
}

void SignedOutMenu::setInvalidationMessage(const std::optional<QString>& message) {
    reason_->setText(message.value_or(QString()));
    // Hiding the container hides the icon together with the text. A message that is present but
    // empty still shows the line.
    reasonLine_->setVisible(message.has_value());
}

void SignedOutMenu::retranslate() {
    help_->setText(
        LocalizationSupport::localizedString(QStringLiteral("account_signed_out_help"), defaults_));
    signIn_->setText(LocalizationSupport::localizedString(QStringLiteral("auth_sign_in_action"), defaults_));
    MenuQuitRow::retranslate(quit_, defaults_);
}

} // namespace corvel
