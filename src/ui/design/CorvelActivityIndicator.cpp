/*
 * Draws a three-quarter arc that a looping animation turns. Showing, hiding and a change of the
 * reduced-motion setting all lead to sync, which starts or stops the animation. While it runs,
 * each new value asks for a repaint, and paintEvent reads the angle from it; when stopped, the arc
 * rests at angle 0.
 */
#include "ui/design/CorvelActivityIndicator.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelAccessibility.h"

#include <QPainter>
#include <QVariantAnimation>

namespace corvel {

CorvelActivityIndicator::CorvelActivityIndicator(int side, ThemeColor color,
                                                 const DesktopReduceMotion* motion, QWidget* parent)
    : QWidget(parent)
    , side_(side)
    , color_(color)
    , motion_(motion)
    , turn_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("CorvelActivityIndicator"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    CorvelAccessibility::hide(this);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(kTurnMs);
    // -1 repeats without end; 0 and 360 degrees draw the same arc, so the restart does not show.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    if (motion_ != nullptr) {
        connect(motion_, &DesktopReduceMotion::reduceMotionChanged, this, &CorvelActivityIndicator::sync);
    }
}

void CorvelActivityIndicator::setColor(ThemeColor color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

bool CorvelActivityIndicator::isTurning() const {
    return turn_->state() == QAbstractAnimation::Running;
}

qreal CorvelActivityIndicator::angle() const {
    return isTurning() ? turn_->currentValue().toReal() : 0.0;
}

QSize CorvelActivityIndicator::sizeHint() const {
    return {side_, side_};
}

void CorvelActivityIndicator::sync() {
    // Without a motion setting the arc turns whenever it is visible.
    const bool turns = isVisible() && (motion_ == nullptr || !motion_->reduceMotion());
    if (turns == isTurning()) {
        return;
    }
    if (turns) {
        turn_->start();
    } else {
        turn_->stop();
    }
    // A stopped animation sends no more values, so this repaint brings the arc back to its resting
    // angle.
    update();
}

void CorvelActivityIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void CorvelActivityIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // isVisible() is already false when the event of a hide() arrives, so sync stops the
    // animation.
    sync();
}

void CorvelActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = side_ >= 16 ? 2.0 : 1.5;
    QPen pen(color_.resolve(palette()), stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the stroke falls outside the arc's path: at side 16 the stroke is 2 and the inset 1.5,
    // leaving a ring 13 wide inside the widget.
    const qreal inset = stroke / 2 + 0.5;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles anticlockwise in sixteenths of a degree from three o'clock: the arc starts at
    // the top and runs three quarters clockwise, the whole turning clockwise.
    const int start = static_cast<int>((90.0 - angle()) * 16);
    painter.drawArc(ring, start, -270 * 16);
}

} // namespace corvel
