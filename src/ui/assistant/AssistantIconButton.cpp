#include "ui/assistant/AssistantIconButton.h"

#include "ui/assistant/AssistantPanelServices.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTheme.h"
#include "ui/shared/CopyConfirmation.h"
#include "ui/shared/CopyConfirmationIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

AssistantIconButton::AssistantIconButton(const QString& symbolName, const char* labelKey, bool confirmsCopy,
                                         std::function<void()> action, const AssistantPanelServices& services,
                                         QWidget* parent)
    : QAbstractButton(parent)
    , action_(std::move(action)) {
    setObjectName(QStringLiteral("AssistantIconButton"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setLabel(services.text(labelKey));
    followAppLanguage(*services.defaults, this,
                      [this, services, labelKey] { setLabel(services.text(labelKey)); });
    icon_ =
        new CopyConfirmationIcon(symbolName, CorvelTheme::Role::textMuted, 12, services.reduceMotion, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon_, 0, Qt::AlignCenter);
    if (confirmsCopy) {
        confirmation_ = new CopyConfirmation(this, *services.clock, services.announcer, *services.defaults);
        icon_->follow(*confirmation_);
    }
    connect(this, &QAbstractButton::clicked, this, &AssistantIconButton::perform);
}

void AssistantIconButton::setLabel(const QString& label) {
    setToolTip(label);
    setAccessibleName(label);
}

bool AssistantIconButton::isConfirmingCopy() const {
    return confirmation_ != nullptr && confirmation_->isConfirming();
}

void AssistantIconButton::setRevealed(bool revealed) {
    revealed_ = revealed;
    setAttribute(Qt::WA_TransparentForMouseEvents, !revealed);
    icon_->setVisible(revealed);
}

void AssistantIconButton::perform() {
    if (action_) {
        action_();
    }
    if (confirmation_ != nullptr) {
        confirmation_->confirm();
    }
}

void AssistantIconButton::paintEvent(QPaintEvent*) {
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::focus, palette()), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
}

} // namespace corvel
