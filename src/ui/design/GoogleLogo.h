#pragma once

#include "ui/design/VectorShape.h"

#include <QColor>
#include <QWidget>

#include <array>

namespace corvel {

// The four-colour Google mark of the sign-in button, drawn from its four published 24 x 24 outline
// paths in a `size` x `size` square, back to front blue, green, yellow, red. Decorative: the button
// carries the label. Main thread.
class GoogleLogo : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        VectorShape shape;
        QColor color;
    };

    explicit GoogleLogo(qreal size, QWidget* parent = nullptr);

    // The segments, parsed once per process.
    static const std::array<Segment, 4>& segments();
    static void paint(QPainter& painter, const QRectF& square);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
};

} // namespace corvel
