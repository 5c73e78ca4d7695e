/*
 * Eases a value between 0 and 1 when a flag flips, and asks the widget to repaint as the value
 * changes.
 */
#include "ui/design/EasedProgress.h"

#include <QWidget>

namespace corvel {

EasedProgress::EasedProgress(QWidget* widget, int durationMs)
    : QObject(widget)
    , widget_(widget) {
    // The same ease-out as the press scale, so hover and press move together.
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    animation_.setDuration(durationMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(0.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        value_ = value.toReal();
        widget_->update();
    });
}

void EasedProgress::setOn(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    const qreal target = on ? 1.0 : 0.0;
    animation_.stop();
    // Starting from the current value avoids a jump when the flag flips midway: switched off at
    // 0.4, it eases from 0.4 to 0 over the full duration.
    animation_.setStartValue(value_);
    animation_.setEndValue(target);
    if (animation_.duration() <= 0) {
        value_ = target;
        widget_->update();
        return;
    }
    animation_.start();
}

} // namespace corvel
