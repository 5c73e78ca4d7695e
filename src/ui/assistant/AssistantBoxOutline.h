#pragma once

#include <QColor>
#include <QPixmap>

class QPainter;
class QRect;

namespace corvel {

// A filled box with rounded corners and a 1 px outline, as the panel's bubbles draw it. Filling and
// stroking a rounded rect the size of a long answer costs more than the rest of a bubble's paint, so
// the box is drawn once small, at the look and pixel ratio asked, and stretched along its straight
// sides; a new look or ratio draws it again, a new size does not. Main thread.
class AssistantBoxOutline {
public:
    explicit AssistantBoxOutline(int radius);

    // Paints the box filling `box` (its outline runs half a pixel inside it).
    void paint(QPainter& painter, const QRect& box, const QColor& fill, const QColor& border);

private:
    void drawTile(const QColor& fill, const QColor& border, qreal ratio);

    int radius_;
    QPixmap tile_;
    QColor tileFill_;
    QColor tileBorder_;
};

} // namespace corvel
