/*
 * Draws a track and, over it, a fill whose width is worked out from a stored fraction and the
 * widget's current width. The setters only store the value and schedule a repaint.
 */
#include "ui/shared/UsageBar.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/RoundedBox.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvel {

UsageBar::UsageBar(double fraction, ThemeColor color, int height, QWidget* parent)
    : QWidget(parent)
    , fraction_(fraction)
    , color_(color) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CorvelAccessibility::hide(this);
}

// Stored as given, even when NaN or out of range; the limits are applied when the fill is
// measured.
void UsageBar::setFraction(double fraction) {
    fraction_ = fraction;
    update();
}

void UsageBar::setColor(ThemeColor color) {
    color_ = color;
    update();
}

// On a track 200 wide and 8 high, 0.25 gives 50, 0.01 gives 2 and is raised to 8, and 1.5 gives
// 200. Below the height, the rounded ends would no longer form a capsule.
qreal UsageBar::fillWidth(double fraction, qreal trackWidth, qreal height) {
    if (std::isnan(fraction) || fraction <= 0) {
        return 0;
    }
    if (fraction < 1) {
        return std::max(trackWidth * fraction, height);
    }
    return std::max(trackWidth, height);
}

QSize UsageBar::sizeHint() const {
    return {120, height()};
}

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal barHeight = height();
    const qreal radius = barHeight / 2;
    const QColor track = CorvelTheme::color(CorvelTheme::Role::muted, palette());
    RoundedBox{QRectF(rect()), radius, track, Qt::transparent, 0}.paint(painter);
    const qreal fill = fillWidth(fraction_, width(), barHeight);
    if (fill > 0) {
        RoundedBox{QRectF(0, 0, fill, barHeight), radius, color_.resolve(palette()), Qt::transparent, 0}
            .paint(painter);
    }
}

} // namespace corvel
