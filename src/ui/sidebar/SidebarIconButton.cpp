#include "ui/sidebar/SidebarIconButton.h"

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
    KeyboardFocusRing::attach(this, 6);
}

void SidebarIconButton::setLabel(const QString& label) {
    setToolTip(label.toHtmlEscaped());
    setAccessibleName(label);
}

void SidebarIconButton::setDot(std::optional<QColor> color) {
    if (dot_ != color) {
        dot_ = color;
        update();
    }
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
    if (dot_) {
        // Ringed in the sidebar's colour so it stands apart from the glyph.
        const QRectF dotRect(width() - kDotSide - 5, 5, kDotSide, kDotSide);
        painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::sidebar, colors), 1.5));
        painter.setBrush(*dot_);
        painter.drawEllipse(dotRect);
    }
}

} // namespace corvel
