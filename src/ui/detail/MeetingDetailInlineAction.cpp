/*
 * Draws a compact button with an icon and a title, and runs a callback when it is clicked. The
 * icon is a child widget placed on every resize, while the title, fill and focus ring are painted
 * here from the hover, focus and enabled state. A click runs the callback first and then, for an
 * action that confirms copies, starts the confirmation that the icon follows.
 */
#include "ui/detail/MeetingDetailInlineAction.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/ControlColourEasing.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"
#include "ui/shared/CopyConfirmation.h"
#include "ui/shared/CopyConfirmationIcon.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

// Measuring, eliding and painting all use this font; a different one in any of them would make the
// width wrong for the title.
QFont actionFont() {
    return textRoleFont(CorvelTextRole::compactControl);
}

} // namespace

MeetingDetailInlineAction::MeetingDetailInlineAction(const QString& title, const QString& symbolName,
                                                     bool confirmsCopy, std::function<void()> action,
                                                     const AsyncClock& clock, Announcer* announcer,
                                                     const UserDefaults& defaults,
                                                     const DesktopReduceMotion* motion, QWidget* parent)
    : QAbstractButton(parent)
    , action_(std::move(action))
    , icon_(new CopyConfirmationIcon(symbolName, ThemeColor(CorvelTheme::Role::textMuted), kIconSide, motion,
                                     this))
    , hover_(new ControlColourEasing(this, kHoverMs)) {
    hover_->setMotion(motion);
    setText(title);
    setAccessibleName(title);
    setToolTip(title);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    corvelClickableCursor(this);
    // The icon lies on top of the button, so without this a press on it would go to the icon
    // first.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a confirmation the pointer stays null, which is also how confirmsCopy() tells the
    // two kinds of action apart.
    if (confirmsCopy) {
        confirmation_ = new CopyConfirmation(this, clock, announcer, defaults);
        icon_->follow(*confirmation_);
    }
    connect(this, &QAbstractButton::clicked, this, &MeetingDetailInlineAction::perform);
}

bool MeetingDetailInlineAction::isConfirmingCopy() const {
    return confirmation_ != nullptr && confirmation_->isConfirming();
}

// An empty callback is skipped, since calling an empty std::function throws. The callback must
// leave this button alive, because the confirmation is read after it returns.
void MeetingDetailInlineAction::perform() {
    if (action_) {
        action_();
    }
    if (confirmation_ != nullptr) {
        confirmation_->confirm();
    }
}

QColor MeetingDetailInlineAction::labelColor() const {
    return CorvelTheme::color(CorvelTheme::Role::textMuted, palette(), isEnabled() ? 1.0 : 0.5);
}

QColor MeetingDetailInlineAction::backgroundColor() const {
    // A disabled action shows no hover background at all.
    return CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette(),
                              isEnabled() ? hover_->value() : 0.0);
}

bool MeetingDetailInlineAction::isEasing() const {
    return hover_->isEasing();
}

QSize MeetingDetailInlineAction::sizeHint() const {
    // A title 60.2 wide gives 12 + 5 + 60.2 + 16 = 93.2, rounded up to 94 so that the title is not
    // elided at its own hint.
    const qreal width =
        kIconSide + kSpacing + QFontMetricsF(actionFont()).horizontalAdvance(text()) + 2 * kPaddingX;
    return {static_cast<int>(std::ceil(width)), kHeight};
}

void MeetingDetailInlineAction::placeIcon() {
    const int side = static_cast<int>(std::ceil(kIconSide));
    // At the usual height of 26 the 12-pixel icon sits at y = (26 - 12) / 2 = 7.
    icon_->setGeometry(kPaddingX, (height() - side) / 2, side, side);
}

void MeetingDetailInlineAction::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeIcon();
}

void MeetingDetailInlineAction::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Qt also sends this when a parent is enabled or disabled, so the icon follows that too.
    if (event->type() == QEvent::EnabledChange) {
        // The icon draws in the label's colour, faded with it.
        if (isEnabled()) {
            // Removing the effect also deletes it; the icon owns whichever effect is installed.
            icon_->setGraphicsEffect(nullptr);
        } else {
            auto* fade = new QGraphicsOpacityEffect(icon_);
            fade->setOpacity(0.5);
            icon_->setGraphicsEffect(fade);
        }
        update();
    }
}

void MeetingDetailInlineAction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    RoundedBox{box, kRadius, backgroundColor(),
               showsFocusRing() ? CorvelTheme::color(CorvelTheme::Role::accent, palette())
                                : QColor(Qt::transparent),
               2}
        .paint(painter);
    painter.setPen(labelColor());
    painter.setFont(actionFont());
    // The title starts at 8 + 12 + 5 = 25, just after the icon placed by placeIcon(). It is elided
    // only if the button is made narrower than its hint.
    const qreal x = kPaddingX + kIconSide + kSpacing;
    const QString shown =
        QFontMetricsF(actionFont()).elidedText(text(), Qt::ElideRight, box.width() - x - kPaddingX);
    painter.drawText(QRectF(x, 0, box.width() - x - kPaddingX + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void MeetingDetailInlineAction::enterEvent(QEnterEvent* event) {
    // The flag changes at once, while the fill follows through the easing; isHovered() can
    // therefore be true before the colour has arrived.
    hovered_ = true;
    hover_->setOn(true);
    update();
    QAbstractButton::enterEvent(event);
}

void MeetingDetailInlineAction::leaveEvent(QEvent* event) {
    hovered_ = false;
    hover_->setOn(false);
    update();
    QAbstractButton::leaveEvent(event);
}

void MeetingDetailInlineAction::focusInEvent(QFocusEvent* event) {
    // The reason for the focus is known only here, so the decision is stored. It needs no reset on
    // focus out, as showsFocusRing() also asks for the focus itself.
    ringShown_ = KeyboardFocusRing::showsFor(event->reason());
    QAbstractButton::focusInEvent(event);
}

} // namespace corvel
