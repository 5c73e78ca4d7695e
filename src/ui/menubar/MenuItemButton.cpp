/*
 * Draws and sizes one clickable row from a leading mark, a label and two pieces of changing state:
 * the hover flag and the progress angle. Enter and leave events flip the flag, a timer advances
 * the angle, and each asks for a repaint, where the fill, focus ring, mark and text are drawn in
 * that order. Clicks, the text and focus come from the Qt button base class, so callers connect to
 * its signals and supply the words through setLabel.
 */
#include "ui/menubar/MenuItemButton.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// The progress mark turns a twelfth of a circle per step, about as fast as the platform's own.
constexpr int kProgressStepMs = 83;
// Twelve steps of 83 ms make a full turn in 996 ms.
constexpr int kProgressStepDegrees = 30;

} // namespace

MenuItemButton::MenuItemButton(Leading leading, QWidget* parent)
    : QAbstractButton(parent)
    , leading_(std::move(leading)) {
    setFont(textRoleFont(CorvelTextRole::title));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    corvelClickableCursor(this);
    // Only a progress row gets a timer, so the pointer is null for the other kinds and must be
    // checked before use. It is not started here; showEvent does that.
    if (leading_.kind == Leading::Kind::progress) {
        progressTimer_ = new QTimer(this);
        progressTimer_->setInterval(kProgressStepMs);
        connect(progressTimer_, &QTimer::timeout, this, [this] {
            // The remainder keeps the angle in 0 to 330: after 330 the next step gives 360, which
            // becomes 0.
            progressAngle_ = (progressAngle_ + kProgressStepDegrees) % 360;
            update();
        });
    }
}

void MenuItemButton::setLabel(const QString& text, CorvelTextRole role, CorvelTheme::Role color) {
    textColor_ = color;
    const QFont roleFont = textRoleFont(role);
    if (font() != roleFont) {
        setFont(roleFont);
    }
    if (text != this->text()) {
        setText(text);
        updateGeometry();
    }
    // A change of colour alone touches neither font nor text, so the repaint has to be asked for
    // here.
    update();
}

QColor MenuItemButton::hoverFill() const {
    return CorvelTheme::color(Role::toolbarControlHover, palette(), hovered_ ? 1.0 : 0.0);
}

bool MenuItemButton::isProgressTurning() const {
    return progressTimer_ != nullptr && progressTimer_->isActive();
}

// Text and mark are measured as fractions and rounded up before the padding is added, so the text
// is not shortened at its own preferred width. With a mark, text 80.3 wide gives 80.3 + 21 =
// 101.3, then 102 + 20 = 122.
QSize MenuItemButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const qreal leading = hasLeading() ? kLeadingFrame + kLeadingSpacing : 0;
    const int width =
        static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + leading)) + 2 * kHorizontalPadding;
    const int content =
        static_cast<int>(std::ceil(std::max<qreal>(metrics.height(), hasLeading() ? leading_.size : 0)));
    return {width, content + 2 * kVerticalPadding};
}

// The width leaves out the text, so a layout may squeeze a long label down to the padding of 20;
// paintEvent then shortens what it draws. The height does not shrink.
QSize MenuItemButton::minimumSizeHint() const {
    return {2 * kHorizontalPadding, sizeHint().height()};
}

bool MenuItemButton::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void MenuItemButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuItemButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MenuItemButton::showEvent(QShowEvent* event) {
    if (progressTimer_ != nullptr) {
        progressTimer_->start();
    }
    QAbstractButton::showEvent(event);
}

void MenuItemButton::hideEvent(QHideEvent* event) {
    // A hidden panel costs nothing: the mark turns only while it can be seen.
    if (progressTimer_ != nullptr) {
        progressTimer_->stop();
    }
    // A row hidden under the pointer may get no leave event, so the flag is cleared here;
    // otherwise it could reappear filled.
    hovered_ = false;
    QAbstractButton::hideEvent(event);
}

void MenuItemButton::paintLeading(QPainter& painter, const QRectF& frame, const QColor& color) const {
    // The mark is centred by its own size in the fixed-width frame, so labels of different rows
    // start at the same x whatever the mark's size.
    const QRectF box(frame.center().x() - leading_.size / 2, frame.center().y() - leading_.size / 2,
                     leading_.size, leading_.size);
    switch (leading_.kind) {
    case Leading::Kind::symbol:
        SymbolImage::paint(painter, box, leading_.symbolName, color);
        break;
    case Leading::Kind::productIcon:
        CorvelProductIcon::paint(painter, box, leading_.productIconName, color);
        break;
    case Leading::Kind::progress: {
        QPen pen(color, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Half of the 1.6 pen falls outside the arc's path, so an inset of 1 keeps the stroke
        // within the box.
        const QRectF ring = box.adjusted(1, 1, -1, -1);
        // A three-quarter ring whose gap turns.
        painter.drawArc(ring, -progressAngle_ * 16, 270 * 16);
        break;
    }
    case Leading::Kind::none:
        break;
    }
}

void MenuItemButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    RoundedBox{box, kCornerRadius, hoverFill(), Qt::transparent, 0}.paint(painter);
    if (hasFocus()) {
        QPen focus(CorvelTheme::color(Role::focus, palette()), 1.5);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen, which puts the ring's outer edge on the row's edge
        // instead of being clipped.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kCornerRadius, kCornerRadius);
    }
    QRectF content =
        box.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    const QColor textColor = CorvelTheme::color(textColor_, palette());
    if (hasLeading()) {
        const QColor markColor = leading_.kind == Leading::Kind::symbol
                                     ? textColor
                                     : CorvelTheme::color(Role::textMuted, palette());
        paintLeading(painter, QRectF(content.x(), content.y(), kLeadingFrame, content.height()), markColor);
        // In a row 200 wide the content runs from 10 to 190; with a mark the text starts at 31 and
        // has 159 left.
        content.setLeft(content.left() + kLeadingFrame + kLeadingSpacing);
    }
    painter.setPen(textColor);
    painter.setFont(font());
    // Only the drawn copy is shortened; text() keeps the whole label.
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace corvel
