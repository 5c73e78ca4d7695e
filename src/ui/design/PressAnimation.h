#pragma once

#include <QObject>
#include <QVariantAnimation>

class QWidget;

namespace corvel {

// The eased scale of a pressed control: moves towards `pressedScale` while pressed and back to 1,
// repainting the widget on each step. A duration of 0 jumps. Child of the widget. Main thread.
class PressAnimation : public QObject {
    Q_OBJECT

public:
    PressAnimation(QWidget* widget, qreal pressedScale, int durationMs);

    void setPressed(bool pressed);
    qreal scale() const { return scale_; }

private:
    QWidget* widget_;
    qreal pressedScale_;
    int durationMs_;
    bool pressed_ = false;
    qreal scale_ = 1.0;
    QVariantAnimation animation_;
};

} // namespace corvel
