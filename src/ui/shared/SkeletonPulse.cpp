/*
 * Fades a widget in and out by driving the opacity of a graphics effect from a looping pair of
 * animations. The pulse watches the widget's events: showing starts the cycle from full opacity,
 * hiding resets it, and changes of size or look make the effect refresh its picture. With reduced
 * motion the cycle never starts and the effect just holds the dimmed value.
 */
#include "ui/shared/SkeletonPulse.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/shared/CachedOpacityEffect.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>

namespace corvel {

namespace {

QEasingCurve pulseCurve() {
    // The standard ease-in-out curve, cubic Bézier (0.42, 0, 0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QPropertyAnimation* fade(CachedOpacityEffect* effect, qreal from, qreal to, QObject* parent) {
    auto* animation = new QPropertyAnimation(effect, "opacity", parent);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(SkeletonPulse::kHalfPeriodMs);
    animation->setEasingCurve(pulseCurve());
    return animation;
}

} // namespace

SkeletonPulse* SkeletonPulse::install(QWidget* widget, const DesktopReduceMotion* motion) {
    return new SkeletonPulse(widget, motion);
}

SkeletonPulse::SkeletonPulse(QWidget* widget, const DesktopReduceMotion* motion)
    : QObject(widget)
    , widget_(widget)
    , motion_(motion)
    , effect_(new CachedOpacityEffect(widget))
    , cycle_(new QSequentialAnimationGroup(this)) {
    // Set before the animations exist, so the effect rests at the value each cycle begins with.
    effect_->setOpacity(1);
    // Off until the widget shows: a hidden placeholder holds no picture of itself.
    effect_->setEnabled(false);
    widget->setGraphicsEffect(effect_);
    // The second fade begins where the first ends, and the loop ends at the 1 it started from, so
    // neither seam shows a jump; one round takes 2 x 1100 ms.
    cycle_->addAnimation(fade(effect_, 1, kDimmedOpacity, cycle_));
    cycle_->addAnimation(fade(effect_, kDimmedOpacity, 1, cycle_));
    cycle_->setLoopCount(-1);
    widget->installEventFilter(this);
    // A widget that is already on screen sends no further Show event, so the pulse has to start
    // here.
    if (widget->isVisible()) {
        start();
    }
}

qreal SkeletonPulse::opacity() const {
    return effect_->opacity();
}

bool SkeletonPulse::isPulsing() const {
    return cycle_->state() == QAbstractAnimation::Running;
}

QAbstractAnimation* SkeletonPulse::animation() const {
    return cycle_;
}

bool SkeletonPulse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
        case QEvent::Show:
            start();
            break;
        case QEvent::Hide:
            stop();
            break;
        case QEvent::Resize:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            effect_->refresh();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SkeletonPulse::start() {
    // Starting a running animation does nothing, so a repeated Show restarts the cycle only
    // because it is stopped first.
    stop();
    effect_->setEnabled(true);
    if (motion_ != nullptr && motion_->reduceMotion()) {
        effect_->setOpacity(kDimmedOpacity);
        return;
    }
    cycle_->start();
}

void SkeletonPulse::stop() {
    // Stopping leaves the opacity wherever the fade had reached, hence the reset to 1 after it.
    cycle_->stop();
    effect_->setOpacity(1);
    effect_->setEnabled(false);
}

} // namespace corvel
