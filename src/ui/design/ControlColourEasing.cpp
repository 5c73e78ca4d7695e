/*
 * Switches one amount through an EasedProgress, deciding at each switch whether it takes time, and
 * blends two colours by an amount the caller passes in.
 */
#include "ui/design/ControlColourEasing.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/EasedProgress.h"

#include <QWidget>

namespace corvel {

ControlColourEasing::ControlColourEasing(QWidget* control, int durationMs)
    : QObject(control)
    , control_(control)
    , progress_(new EasedProgress(control, durationMs))
    , durationMs_(durationMs) {}

void ControlColourEasing::setOn(bool on) {
    const bool eases = motion_ != nullptr && !motion_->reduceMotion() && control_->isVisible();
    // Set afresh before setOn, because the motion setting or the visibility may have changed since
    // the last switch.
    progress_->animation()->setDuration(eases ? durationMs_ : 0);
    progress_->setOn(on);
}

qreal ControlColourEasing::value() const {
    return progress_->value();
}

bool ControlColourEasing::isEasing() const {
    return progress_->animation()->state() == QAbstractAnimation::Running;
}

QColor ControlColourEasing::mix(const QColor& from, const QColor& to, qreal amount) {
    // Amounts beyond 0...1 give an end colour, so the channels stay in range; alpha 0 to 1 at 0.25
    // gives 0.25.
    if (amount <= 0) {
        return from;
    }
    if (amount >= 1) {
        return to;
    }
    const auto channel = [amount](float a, float b) { return a + (b - a) * static_cast<float>(amount); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

} // namespace corvel
