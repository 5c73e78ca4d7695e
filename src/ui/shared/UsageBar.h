#pragma once

#include "ui/design/ThemeColor.h"

#include <QWidget>

namespace corvel {

// A horizontal meter: a capsule track over the full width and a capsule fill for the used share. A
// non-zero share never draws a fill narrower than the bar is high. Hidden from accessibility (the
// meter around it speaks its values). Main thread.
class UsageBar : public QWidget {
    Q_OBJECT

public:
    UsageBar(double fraction, ThemeColor color, int height, QWidget* parent = nullptr);

    void setFraction(double fraction);
    void setColor(ThemeColor color);
    double fraction() const { return fraction_; }
    QColor color() const { return color_.resolve(palette()); }

    // The fill's width on a track `trackWidth` wide: none for no share (NaN counts as none).
    static qreal fillWidth(double fraction, qreal trackWidth, qreal height);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    ThemeColor color_;
};

} // namespace corvel
