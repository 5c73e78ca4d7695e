#pragma once

#include <QColor>
#include <QObject>

class QWidget;

namespace corvel {

class DesktopReduceMotion;
class EasedProgress;

// A painted control's 0...1 amount for one state (hover, selection, active), by which it mixes its
// resting and state colours. The amount eases out over the given time while the app's motion setting
// allows it and the control is shown; it changes at once under reduced motion, without a motion
// setting, or while the control is hidden. Child of the control. Main thread.
class ControlColourEasing : public QObject {
    Q_OBJECT

public:
    ControlColourEasing(QWidget* control, int durationMs);

    // `motion` (may be null) outlives the control.
    void setMotion(const DesktopReduceMotion* motion) { motion_ = motion; }
    void setOn(bool on);
    qreal value() const;
    bool isEasing() const;

    // `from` at 0, `to` at 1, each channel in between.
    static QColor mix(const QColor& from, const QColor& to, qreal amount);

private:
    QWidget* control_;
    EasedProgress* progress_;
    int durationMs_;
    const DesktopReduceMotion* motion_ = nullptr;
};

} // namespace corvel
