/*
 * Paints the mark from vector outlines, either in a widget of fixed size or through the static
 * paint() on a caller's painter. Both use the shared segments, which are mapped into the requested
 * square at each paint, so the mark scales without a bitmap. The widget adds a whole-pixel size
 * and centres the square in itself.
 */
#include "ui/design/GoogleLogo.h"

#include "ui/design/CorvelAccessibility.h"
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

const QSizeF kViewBox(24, 24);

QColor srgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

} // namespace

GoogleLogo::GoogleLogo(qreal size, QWidget* parent)
    : QWidget(parent)
    , size_(size) {
    // Rounded up so that a fractional size is not cut off: 18.5 gives a widget of 19 pixels.
    const int side = static_cast<int>(std::ceil(size_));
    setFixedSize(side, side);
    // The sign-in button that holds the mark carries the label.
    CorvelAccessibility::hide(this);
}

const std::array<GoogleLogo::Segment, 4>& GoogleLogo::segments() {
    static const std::array<Segment, 4> artwork{{
        {VectorShape(
             QStringLiteral("M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92c-.26 1.37-1.04 2.53-2.21 "
                            "3.31v2.77h3.57c2.08-1.92 3.28-4.74 3.28-8.09z"),
             kViewBox),
         srgb(0.259, 0.522, 0.957)},
        {VectorShape(
             QStringLiteral("M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 "
                            "0-5.29-1.93-6.16-4.53H2.18v2.84C3.99 20.53 7.7 23 12 23z"),
             kViewBox),
         srgb(0.204, 0.659, 0.325)},
        {VectorShape(
             QStringLiteral("M5.84 14.09c-.22-.66-.35-1.36-.35-2.09s.13-1.43.35-2.09V7.07H2.18C1.43 8.55 1 "
                            "10.22 1 12s.43 3.45 1.18 4.93l2.85-2.22.81-.62z"),
             kViewBox),
         srgb(0.984, 0.737, 0.02)},
        {VectorShape(
             QStringLiteral("M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1 7.7 1 3.99 "
                            "3.47 2.18 7.07l3.66 2.84c.87-2.6 3.3-4.53 6.16-4.53z"),
             kViewBox),
         srgb(0.918, 0.263, 0.208)},
    }};
    return artwork;
}

void GoogleLogo::paint(QPainter& painter, const QRectF& square) {
    // Saved and restored so the antialiasing hint does not carry over into the caller's later
    // drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Segment& segment : segments()) {
        QPainterPath path = segment.shape.path(square);
        // QPainterPath fills by the odd-even rule unless told otherwise. The rule is set on a
        // local copy, which leaves the shared segment as it is.
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, segment.color);
    }
    painter.restore();
}

QSize GoogleLogo::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void GoogleLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Splits what the rounding added evenly: a size of 18.5 in 19 pixels leaves 0.25 on each side.
    paint(painter, QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_));
}

} // namespace corvel
