/*
 * Paints the source from a stored pixmap at the current opacity; a changed source or a disabled
 * effect discards that pixmap, and the next draw above zero opacity captures it again.
 */
#include "ui/shared/CachedOpacityEffect.h"

#include <QPainter>

#include <algorithm>

namespace corvel {

CachedOpacityEffect::CachedOpacityEffect(QObject* parent)
    : QGraphicsEffect(parent) {
    connect(this, &QGraphicsEffect::enabledChanged, this, [this](bool enabled) {
        if (!enabled) {
            refresh();
        }
    });
}

void CachedOpacityEffect::setOpacity(qreal opacity) {
    const qreal bounded = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(bounded, opacity_)) {
        return;
    }
    opacity_ = bounded;
    update();
}

void CachedOpacityEffect::refresh() {
    picture_ = QPixmap();
    pictureOffset_ = QPoint();
}

void CachedOpacityEffect::draw(QPainter* painter) {
    // Leaves before the capture, so a fade in from 0 makes its picture on the first visible step.
    if (qFuzzyIsNull(opacity_)) {
        return;
    }
    if (picture_.isNull()) {
        // In the widget's own coordinates, so that the picture stays right when the widget moves.
        picture_ = sourcePixmap(Qt::LogicalCoordinates, &pictureOffset_, QGraphicsEffect::NoPad);
        ++pictureCount_;
        // With nothing captured there is nothing to blend; the next draw tries again.
        if (picture_.isNull()) {
            return;
        }
    }
    painter->save();
    painter->setOpacity(opacity_);
    painter->drawPixmap(pictureOffset_, picture_);
    painter->restore();
}

void CachedOpacityEffect::sourceChanged(ChangeFlags) {
    refresh();
}

} // namespace corvel
