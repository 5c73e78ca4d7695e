#pragma once

#include <QWidget>

#include <optional>

namespace corvel {

// A loading placeholder shape of exactly `width` x `height` in the muted colour: a bar with round
// ends, or a rounded square when given its corner radius. Decorative. Main thread.
class SkeletonBar : public QWidget {
    Q_OBJECT

public:
    SkeletonBar(qreal width, qreal height, QWidget* parent = nullptr);
    SkeletonBar(qreal width, qreal height, qreal cornerRadius, QWidget* parent = nullptr);

    qreal cornerRadius() const { return radius_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF size_;
    qreal radius_;
};

} // namespace corvel
