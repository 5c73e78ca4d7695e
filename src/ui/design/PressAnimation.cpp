/*
 * Drives a scale value with a Qt animation and repaints the widget as it moves; the widget's
 * painting is expected to read scale().
 */
#include "ui/design/PressAnimation.h"

#include <QWidget>

namespace corvel {

PressAnimation::PressAnimation(QWidget* widget, qreal pressedScale, int durationMs)
    : QObject(widget)
    , widget_(widget)
    , pressedScale_(pressedScale)
    , durationMs_(durationMs) {
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toReal();
        widget_->update();
    });
}

void PressAnimation::setPressed(bool pressed) {
    if (pressed == pressed_) {
        return;
    }
    pressed_ = pressed;
    const qreal target = pressed ? pressedScale_ : 1.0;
    animation_.stop();
    if (durationMs_ <= 0) {
        scale_ = target;
        widget_->update();
        return;
    }
    animation_.setDuration(durationMs_);
    // Starting from the current scale keeps a reversal smooth: released at 0.95 on the way to 0.9,
    // it runs from 0.95 to 1.
    animation_.setStartValue(scale_);
    animation_.setEndValue(target);
    animation_.start();
}

} // namespace corvel
