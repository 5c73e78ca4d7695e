#pragma once

#include <QObject>

class QAbstractAnimation;
class QSequentialAnimationGroup;
class QWidget;

namespace corvel {

class CachedOpacityEffect;
class DesktopReduceMotion;

// The soft pulse of loading placeholders: each time the widget is shown it starts at full opacity and
// fades to 0.55 and back, 1.1 s each way with an ease-in-out curve, for as long as it stays shown;
// when the desktop asks to reduce motion it drops once to 0.55 and stays there. Hiding stops the pulse
// and puts the opacity back to full, so a placeholder that returns starts again from the beginning.
// The fade blends one picture of the widget (CachedOpacityEffect) rather than painting it again at
// every step; the picture is made again when the widget changes size, palette, font or style, and
// freed while the widget is hidden. Lives as a child of the widget. Main thread.
class SkeletonPulse : public QObject {
    Q_OBJECT

public:
    static constexpr qreal kDimmedOpacity = 0.55;
    static constexpr int kHalfPeriodMs = 1100;

    // Installs the pulse on `widget` (replacing any graphics effect it has). `motion` may be null (motion
    // is then not reduced) and otherwise outlives the widget.
    static SkeletonPulse* install(QWidget* widget, const DesktopReduceMotion* motion);

    qreal opacity() const;
    bool isPulsing() const;
    // The running cycle, for tests that step through it.
    QAbstractAnimation* animation() const;
    const CachedOpacityEffect* effect() const { return effect_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SkeletonPulse(QWidget* widget, const DesktopReduceMotion* motion);
    void start();
    void stop();

    QWidget* widget_;
    const DesktopReduceMotion* motion_;
    CachedOpacityEffect* effect_;
    QSequentialAnimationGroup* cycle_;
};

inline SkeletonPulse* skeletonPulse(QWidget* widget, const DesktopReduceMotion* motion) {
    return SkeletonPulse::install(widget, motion);
}

} // namespace corvel
