/*
 * Paints a symbol button with an optional dot that fades in and out. setDot() compares the wanted
 * colour with the present one and, when a dot comes or goes on a visible button, runs one
 * animation that feeds dotProgress_. paintEvent() takes that value as the dot's opacity and,
 * through dotScale(), as its size.
 */
#include "ui/sidebar/SidebarIconButton.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

SidebarIconButton::SidebarIconButton(const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol) {
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::StrongFocus);
    corvelClickableCursor(this);
    dotAnimation_.setDuration(kDotMs);
    dotAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&dotAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dotProgress_ = value.toReal();
        update();
    });
    KeyboardFocusRing::attach(this, 6);
}

void SidebarIconButton::setLabel(const QString& label) {
    // Qt renders a tooltip as rich text when it looks like markup, so the label is escaped here;
    // the accessible name takes it as it is.
    setToolTip(label.toHtmlEscaped());
    setAccessibleName(label);
}

bool SidebarIconButton::reducesMotion() const {
    return motion_ != nullptr && motion_->reduceMotion();
}

qreal SidebarIconButton::dotScale() const {
    // Follows the fade from 0.5 to 1, so progress 0.5 gives 0.75; a fade without scaling stays at
    // full size.
    return dotScales_ ? kDotStartScale + (1.0 - kDotStartScale) * dotProgress_ : 1.0;
}

void SidebarIconButton::setDot(std::optional<QColor> color) {
    // Setting the same value again must not restart a fade that is under way.
    if (dot_ == color) {
        return;
    }
    const bool appears = !dot_.has_value() && color.has_value();
    const bool goes = dot_.has_value() && !color.has_value();
    dot_ = color;
    if (color) {
        shownDot_ = *color;
    }
    if (!appears && !goes) {
        update(); // a new colour for a dot already shown
        return;
    }
    const qreal target = appears ? 1.0 : 0.0;
    dotAnimation_.stop();
    // A hidden button skips the fade and takes the end state at once, so it comes up settled when
    // shown.
    if (!isVisible()) {
        dotProgress_ = target;
        update();
        return;
    }
    dotScales_ = !reducesMotion();
    // Starts from the progress reached so far: a dot removed while at 0.6 fades from 0.6 to 0
    // instead of jumping to full first.
    dotAnimation_.setStartValue(dotProgress_);
    dotAnimation_.setEndValue(target);
    dotAnimation_.start();
}

void SidebarIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    if (hasFocus() || isDown()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, CorvelTheme::color(CorvelTheme::Role::sidebarRowHover, colors));
    }
    const QRectF glyph(7, 7, 14, 14);
    SymbolImage::paint(painter, glyph, symbol_, CorvelTheme::color(CorvelTheme::Role::sidebarMuted, colors));
    if (dotProgress_ > 0) {
        // Ringed in the sidebar's colour so it stands apart from the glyph.
        const QRectF dotRect(width() - kDotSide - 5, 5, kDotSide, kDotSide);
        // At 28 wide the full dot covers x 16 to 23 and y 5 to 12. At scale 0.5 its side is 3.5
        // and its corner moves to 17.75, 6.75, so it grows about a fixed centre.
        const qreal side = kDotSide * dotScale();
        // Set after the symbol is painted, so the fade touches the dot and its ring but not the
        // symbol.
        painter.setOpacity(dotProgress_);
        painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::sidebar, colors), 1.5));
        painter.setBrush(shownDot_);
        painter.drawEllipse(QRectF(dotRect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    }
}

} // namespace corvel
