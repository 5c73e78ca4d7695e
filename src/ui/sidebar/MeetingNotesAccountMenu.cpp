#include "ui/sidebar/MeetingNotesAccountMenu.h"

#include "account/AccountModel.h"
#include "foundation/LocalizationSupport.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/shared/AccountAvatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

MeetingNotesAccountMenu::MeetingNotesAccountMenu(AccountModel& account, const UserDefaults& defaults,
                                                 std::function<void()> onOpenAccount, QWidget* parent)
    : QAbstractButton(parent)
    , account_(account)
    , defaults_(defaults)
    , avatar_(new AccountAvatar(QString(), 28, this))
    , title_(new QLabel(this))
    , status_(new QLabel(this)) {
    setObjectName(QStringLiteral("accountMenu"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    corvelClickableCursor(this);
    auto* row = new QHBoxLayout(this); // owned by this button
    row->setContentsMargins(9, 6, 9, 6);
    row->setSpacing(9);
    row->addWidget(avatar_);
    auto* column = new QVBoxLayout; // owned by the row
    column->setSpacing(1);
    for (QLabel* label : {title_, status_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(label);
    }
    title_->setFont(CorvelTypography::text(12, QFont::Normal));
    status_->setFont(CorvelTypography::text(10, QFont::Normal));
    row->addLayout(column, 1);
    connect(this, &QAbstractButton::clicked, this, [open = std::move(onOpenAccount)] {
        if (open) {
            open();
        }
    });
    connect(&account_, &AccountModel::statusChanged, this, &MeetingNotesAccountMenu::refresh);
    connect(&account_, &AccountModel::entitlementChanged, this, &MeetingNotesAccountMenu::refresh);
    refresh();
}

void MeetingNotesAccountMenu::setSettingsActive(bool active) {
    settingsActive_ = active;
    update();
}

void MeetingNotesAccountMenu::refresh() {
    const auto text = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    const std::optional<APIUser>& user = account_.status().user();
    const bool signedIn =
        account_.status().kind() == AccountModel::Status::Kind::signedIn && user.has_value();
    avatar_->setVisible(signedIn);
    status_->setVisible(signedIn);
    if (signedIn) {
        avatar_->setEmail(user->email);
        title_->setText(user->email);
        const std::optional<APIEntitlement>& entitlement = account_.entitlement();
        status_->setText(entitlement ? entitlement->displayPlanName(defaults_) : text("account_signed_in"));
        setAccessibleName(user->email);
        setAccessibleDescription(status_->text());
    } else {
        title_->setText(text("account_section_title"));
        setAccessibleName(title_->text());
        setAccessibleDescription(QString());
    }
    setFixedHeight(signedIn ? 44 : 40);
}

QSize MeetingNotesAccountMenu::sizeHint() const {
    return {200, height()};
}

void MeetingNotesAccountMenu::paintEvent(QPaintEvent*) {
    const bool hovered = underMouse() || hasFocus();
    if (!settingsActive_ && !hovered) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, CorvelTheme::color(settingsActive_ ? CorvelTheme::Role::sidebarRowActive
                                                              : CorvelTheme::Role::sidebarRowHover,
                                              palette()));
}

} // namespace corvel
