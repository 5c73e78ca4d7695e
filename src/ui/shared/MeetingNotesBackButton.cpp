/*
 * Paints a button made of a left chevron and an optional title, over a rounded box that reacts to
 * the pointer. Enter, leave and hide events switch one shared easing, and its current value feeds
 * both the ink and the fill at each paint, so the two change in step. sizeHint() and paintEvent()
 * measure the title with the same font and spacing, which keeps the painted content within the
 * size asked for.
 */
#include "ui/shared/MeetingNotesBackButton.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/ControlColourEasing.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

constexpr qreal kCornerRadius = 8;
constexpr int kHoverMs = 120;

} // namespace

MeetingNotesBackButton::MeetingNotesBackButton(const QString& title, const QString& accessibilityLabel,
                                               QWidget* parent)
    : QAbstractButton(parent)
    , hover_(new ControlColourEasing(this, kHoverMs)) {
    setText(title);
    setAccessibilityLabel(accessibilityLabel);
    // Clicks do not take the focus, so the focus ring shows only on the keyboard's way through.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // The layout neither stretches nor shrinks the button, so sizeHint() alone decides its size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    corvelClickableCursor(this);
}

void MeetingNotesBackButton::setTitle(const QString& title) {
    setText(title);
    // The hint depends on the title, so the layout has to ask for it again or a longer title would
    // be squeezed into the old width.
    updateGeometry();
    update();
}

void MeetingNotesBackButton::setAccessibilityLabel(const QString& label) {
    // The label goes to assistive tools and the tooltip alike, so a button without a title still
    // says what it does.
    setAccessibleName(label);
    setToolTip(label);
}

void MeetingNotesBackButton::setMotion(const DesktopReduceMotion* motion) {
    hover_->setMotion(motion);
}

QColor MeetingNotesBackButton::foregroundColor() const {
    return ControlColourEasing::mix(CorvelTheme::color(Role::textMuted, palette()),
                                    CorvelTheme::color(Role::text, palette()), hover_->value());
}

QColor MeetingNotesBackButton::backgroundColor() const {
    return CorvelTheme::color(Role::toolbarControlHover, palette(), hover_->value());
}

bool MeetingNotesBackButton::isEasing() const {
    return hover_->isEasing();
}

void MeetingNotesBackButton::setHovered(bool hovered) {
    hovered_ = hovered;
    // The colours follow the easing's value, not hovered_, so a change of hover fades in or out
    // from here.
    hover_->setOn(hovered);
    update();
}

QFont MeetingNotesBackButton::titleFont() const {
    return textRoleFont(CorvelTextRole::compactControl);
}

qreal MeetingNotesBackButton::chevronSide() const {
    return kChevronSize;
}

QSize MeetingNotesBackButton::sizeHint() const {
    qreal width = chevronSide();
    if (!text().isEmpty()) {
        // The padding counts only with a title; paintEvent() never adds it, and centring leaves it
        // as half on each side.
        width += kSpacing + QFontMetricsF(titleFont()).horizontalAdvance(text()) + 2 * kTitlePadding;
    }
    // Rounded up so that a fractional text width is not cut; kMinimumSide is the least width and
    // also the fixed height.
    return {std::max(kMinimumSide, static_cast<int>(std::ceil(width))), kMinimumSide};
}

void MeetingNotesBackButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void MeetingNotesBackButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void MeetingNotesBackButton::hideEvent(QHideEvent* event) {
    // Hidden: ControlColourEasing jumps while the control is not shown.
    hovered_ = false;
    QAbstractButton::hideEvent(event);
    hover_->setOn(false);
}

void MeetingNotesBackButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The ring is always passed at width 2 and merely turns transparent without focus, so the box
    // keeps one geometry in both states.
    RoundedBox{box, kCornerRadius, backgroundColor(),
               hasFocus() ? CorvelTheme::color(Role::accent, palette()) : QColor(Qt::transparent), 2}
        .paint(painter);

    const QColor ink = foregroundColor();
    const QFont font = titleFont();
    const qreal titleWidth = text().isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text());
    const qreal content = chevronSide() + (text().isEmpty() ? 0 : kSpacing + titleWidth);
    // Chevron and title are centred as one group: content 60 wide in a box of 100 starts at 20.
    // Without a title the chevron alone sits in the middle.
    qreal x = (box.width() - content) / 2;
    const qreal side = chevronSide();
    SymbolImage::paint(painter, QRectF(x, (box.height() - side) / 2, side, side),
                       QStringLiteral("chevron.left"), ink);
    if (!text().isEmpty()) {
        x += side + kSpacing;
        painter.setPen(ink);
        painter.setFont(font);
        // The text area runs to the button's right edge, not just the measured width, so rounding
        // in the measurement cannot clip the last letter.
        painter.drawText(QRectF(x, 0, box.right() - x, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

} // namespace corvel
