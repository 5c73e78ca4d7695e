#pragma once

#include <QObject>
#include <QVariantAnimation>

class QWidget;

namespace corvel {

// A 0...1 amount that eases towards 1 while a flag is on and back to 0 when it goes off, repainting
// the widget on each step: painted controls mix their resting and active colours by it, so a state
// change fades instead of jumping. Child of the widget. Main thread.
class EasedProgress : public QObject {
    Q_OBJECT

public:
    EasedProgress(QWidget* widget, int durationMs);

    void setOn(bool on);
    bool isOn() const { return on_; }
    qreal value() const { return value_; }
    // The running (or last) easing: its end value, duration and curve say where the amount is going.
    QVariantAnimation* animation() { return &animation_; }

private:
    QWidget* widget_;
    bool on_ = false;
    qreal value_ = 0;
    QVariantAnimation animation_;
};

} // namespace corvel
