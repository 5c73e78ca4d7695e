#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvel::test {

// A window in one look holding the widget under test at a known position, so a grab shows the widget
// over a known background.
class Host : public QWidget {
public:
    explicit Host(bool dark);
    // Places `widget` (owned by the host) at (10, 10) with `size` (its size hint when empty).
    template <typename W>
    W* place(W* widget, QSize size = {}) {
        widget->setParent(this);
        widget->move(10, 10);
        widget->resize(size.isEmpty() ? widget->sizeHint() : size);
        widget->show();
        return widget;
    }
    QColor background() const { return palette().color(QPalette::Window); }
    // The pixel at `point` of `widget` (its own coordinates) as the host shows it.
    QColor pixel(const QWidget* widget, QPoint point);
};

// `over` painted with alpha onto the opaque `under`.
QColor blended(const QColor& over, const QColor& under);

// Equal within `tolerance` per channel.
::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2);

// Pixels of `image` whose alpha is not 0.
int inkedPixels(const QImage& image);

} // namespace corvel::test
