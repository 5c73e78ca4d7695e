/*
 * Paints one muted rounded rectangle at the exact fractional size it was given, inside a widget
 * fixed to that size in whole pixels.
 */
#include "ui/shared/SkeletonBar.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"

#include <QPainter>

#include <cmath>

namespace corvel {

SkeletonBar::SkeletonBar(qreal width, qreal height, QWidget* parent)
    : SkeletonBar(width, height, height / 2, parent) {}

SkeletonBar::SkeletonBar(qreal width, qreal height, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , size_(width, height)
    , radius_(cornerRadius) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QSize SkeletonBar::sizeHint() const {
    // Rounded up so the widget never clips the shape: a bar 10.5 high gets an 11 px widget, with
    // half a pixel left empty below.
    return {static_cast<int>(std::ceil(size_.width())), static_cast<int>(std::ceil(size_.height()))};
}

void SkeletonBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RoundedBox{QRectF(QPointF(0, 0), size_), radius_, CorvelTheme::color(CorvelTheme::Role::muted, palette()),
               Qt::transparent, 0}
        .paint(painter);
}

} // namespace corvel
