#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QPainter;

namespace corvel {

class ControlColourEasing;
class DesktopReduceMotion;

// The square icon button of a note's header (32 x 32): its icon on the toolbar fill, on a light accent
// tint with an accent edge while the function behind it is on (then checked, so it is read as
// selected), raised under the pointer; a 2-pixel accent edge shows keyboard focus, over the active
// look. The spoken name and tooltip are `accessibilityLabel`. Hover eases in over 0.1 s and the active
// look over 0.12 s as the motion setting allows. Main thread.
class MeetingHeaderControl : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 32;
    static constexpr qreal kRadius = 8;
    static constexpr qreal kIconSide = 16;
    static constexpr int kHoverMs = 100;
    static constexpr int kActiveMs = 120;

    // Draws the icon into a rectangle in a colour.
    using Content = std::function<void(QPainter&, const QRectF&, const QColor&)>;

    MeetingHeaderControl(bool isActive, const QString& accessibilityLabel, Content content,
                         QWidget* parent = nullptr);
    // A symbol of the app's set as the content.
    static Content symbol(const QString& symbolName);

    bool isActive() const { return isChecked(); }
    void setActive(bool active) { setChecked(active); }
    void setAccessibilityLabel(const QString& label);
    // The app's motion setting (may be null: colours then change at once); outlives the control.
    void setMotion(const DesktopReduceMotion* motion);
    bool isEasing() const;
    bool isHovered() const { return hovered_; }
    bool showsFocusRing() const { return ringShown_ && hasFocus(); }

    QColor backgroundColor() const;
    QColor borderColor() const;
    qreal borderWidth() const { return showsFocusRing() ? 2 : 1; }

    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    Content content_;
    ControlColourEasing* hover_;
    ControlColourEasing* active_;
    bool hovered_ = false;
    bool ringShown_ = false;
};

} // namespace corvel
