#pragma once

#include <QToolButton>

class QGraphicsOpacityEffect;

namespace corvel {

class CorvelBrandLockup;
class DesktopReduceMotion;
class EasedProgress;
class UserDefaults;

// The sidebar's brand: the lockup as a flat button that leads home. Under the pointer the lockup
// dims to 0.7, easing out over a tenth of a second (at once while the desktop asks for less motion).
// Main thread.
class SidebarBrandButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr qreal kHoveredOpacity = 0.7;
    static constexpr int kHoverMs = 100;

    // `defaults` and `motion` (may be null: full motion) are not owned and outlive the button.
    SidebarBrandButton(const UserDefaults& defaults, const DesktopReduceMotion* motion,
                       QWidget* parent = nullptr);

    // The lockup's current opacity: 1 at rest, 0.7 under the pointer, in between while easing.
    qreal lockupOpacity() const;
    bool isEasing() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A button hidden under the pointer gets no leave event; it comes back undimmed.
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered, bool eases);
    void applyOpacity();

    const DesktopReduceMotion* motion_;
    CorvelBrandLockup* lockup_;
    QGraphicsOpacityEffect* dim_;
    EasedProgress* hover_;
};

} // namespace corvel
