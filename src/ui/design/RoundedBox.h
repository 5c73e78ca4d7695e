#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace corvel {

// A filled rounded rectangle with its border drawn inside the edge, as every painted control uses.
struct RoundedBox {
    QRectF rect;
    qreal radius = 0;
    QColor fill;
    QColor border;
    qreal borderWidth = 1;

    void paint(QPainter& painter) const;
    // A capsule: the radius is half the shorter side.
    static qreal capsuleRadius(const QRectF& rect) { return qMin(rect.width(), rect.height()) / 2; }
};

// Scales the painter about the centre of `rect`.
void scaleAboutCentre(QPainter& painter, const QRectF& rect, qreal scale);

} // namespace corvel
