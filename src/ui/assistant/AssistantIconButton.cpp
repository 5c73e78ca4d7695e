/*
 * Builds a fixed-size button around a child icon and keeps its label in step with the app
 * language. A click goes to perform(), which runs the given action and then, on a copy button,
 * starts the confirmation that the icon follows. A button made without confirmsCopy has no
 * confirmation object, so the code that uses it checks for null.
 */
#include "ui/assistant/AssistantIconButton.h"

#include "ui/assistant/AssistantPanelServices.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/shared/CopyConfirmation.h"
#include "ui/shared/CopyConfirmationIcon.h"

#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr qreal kRingRadius = 5;

} // namespace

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
    // The callback keeps its own copy of the services but only the pointer labelKey, so that text
    // must live as long as the button. A language change also replaces a label given through
    // setLabel().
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
    KeyboardFocusRing::attach(this, kRingRadius);
}

void AssistantIconButton::setLabel(const QString& label) {
    setToolTip(label);
    setAccessibleName(label);
}

bool AssistantIconButton::isConfirmingCopy() const {
    return confirmation_ != nullptr && confirmation_->isConfirming();
}

// Hides the child icon and not the button itself, since a hidden widget would drop out of its
// layout and the focus chain.
void AssistantIconButton::setRevealed(bool revealed) {
    revealed_ = revealed;
    setAttribute(Qt::WA_TransparentForMouseEvents, !revealed);
    icon_->setVisible(revealed);
}

void AssistantIconButton::perform() {
    if (action_) {
        action_();
    }
    // Comes after the action, and also runs when the action is empty.
    if (confirmation_ != nullptr) {
        confirmation_->confirm();
    }
}

// The icon draws itself and the keyboard focus ring marks the focus: the square has no ground of its own.
void AssistantIconButton::paintEvent(QPaintEvent*) {}

} // namespace corvel
