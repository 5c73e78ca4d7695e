#include "ui/assistant/AssistantBoxOutline.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <cmath>

namespace corvel {

AssistantBoxOutline::AssistantBoxOutline(int radius)
    : radius_(radius) {}

void AssistantBoxOutline::paint(QPainter& painter, const QRect& box, const QColor& fill,
                                const QColor& border) {
    const QPaintDevice* device = painter.device();
    const qreal ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
    const int corner = radius_ + 1;
    if (box.width() <= 2 * corner || box.height() <= 2 * corner) {
        // Too small to stretch: drawn whole.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        painter.restore();
        return;
    }
    if (tile_.isNull() || !qFuzzyCompare(tile_.devicePixelRatio(), ratio) || tileFill_ != fill ||
        tileBorder_ != border) {
        drawTile(fill, border, ratio);
    }
    // Three columns by three rows of the tile: the corners as they are, the one pixel between them
    // stretched, pixel for pixel (a smoothed stretch would blend the outline into the fill).
    const qreal deviceCorner = corner * ratio;
    const qreal deviceMiddle = ratio;
    const qreal sourceX[] = {0, deviceCorner, deviceCorner + deviceMiddle};
    const qreal sourceWidth[] = {deviceCorner, deviceMiddle, deviceCorner};
    const qreal targetX[] = {qreal(box.left()), qreal(box.left() + corner), qreal(box.right() + 1 - corner)};
    const qreal targetWidth[] = {qreal(corner), qreal(box.width() - 2 * corner), qreal(corner)};
    const qreal targetY[] = {qreal(box.top()), qreal(box.top() + corner), qreal(box.bottom() + 1 - corner)};
    const qreal targetHeight[] = {qreal(corner), qreal(box.height() - 2 * corner), qreal(corner)};
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.drawPixmap(QRectF(targetX[column], targetY[row], targetWidth[column], targetHeight[row]),
                               tile_,
                               QRectF(sourceX[column], sourceX[row], sourceWidth[column], sourceWidth[row]));
        }
    }
    painter.restore();
}

void AssistantBoxOutline::drawTile(const QColor& fill, const QColor& border, qreal ratio) {
    // Both corners and one pixel of straight side between them, each way.
    const int side = 2 * (radius_ + 1) + 1;
    // Whole device pixels per logical one keep the slices apart; a fractional ratio draws finer.
    const int deviceSide = static_cast<int>(std::ceil(side * ratio));
    tile_ = QPixmap(deviceSide, deviceSide);
    tile_.setDevicePixelRatio(ratio);
    tile_.fill(Qt::transparent);
    QPainter painter(&tile_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    tileFill_ = fill;
    tileBorder_ = border;
}

} // namespace corvel
