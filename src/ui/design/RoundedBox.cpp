/*
 * Paints a box as a fill with its border on top, and leaves the painter's state as it was. The
 * scaling helper instead leaves its transform on the painter, so a caller that draws more
 * afterwards must save and restore around it.
 */
#include "ui/design/RoundedBox.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

void RoundedBox::paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius of 50 on a 40 by 20 box becomes 10, a capsule.
    const qreal clampedRadius = qMin(radius, capsuleRadius(rect));
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(rect, clampedRadius, clampedRadius);
        painter.fillPath(shape, fill);
    }
    if (border.alpha() > 0 && borderWidth > 0) {
        // A pen straddles its path, so the path moves in by half the width: at width 2 and radius
        // 8 it is inset 1 with radius 7.
        const qreal half = borderWidth / 2;
        const qreal innerRadius = qMax<qreal>(0, clampedRadius - half);
        if (innerRadius > 0) {
            QPen pen(border, borderWidth);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), innerRadius, innerRadius);
        } else {
            // A stroked square leaves its corner pixels partly covered; the band between the outer and
            // the inner rectangle is exact.
            QPainterPath band;
            band.setFillRule(Qt::OddEvenFill);
            band.addRect(rect);
            band.addRect(rect.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth));
            painter.fillPath(band, border);
        }
    }
    painter.restore();
}

void scaleAboutCentre(QPainter& painter, const QRectF& rect, qreal scale) {
    if (scale == 1.0) {
        return;
    }
    const QPointF centre = rect.center();
    // The last call acts on points first: at scale 2 about x = 50, 60 becomes 10, then 20, then
    // 70.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

} // namespace corvel
