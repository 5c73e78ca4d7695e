#pragma once

#include <QAbstractButton>

#include <functional>

namespace corvel {

class Announcer;
class AsyncClock;
class CopyConfirmation;
class CopyConfirmationIcon;
class ControlColourEasing;
class DesktopReduceMotion;
class UserDefaults;

// The small text-and-icon action of the detail tab bar and the transcript tab (copy the transcript,
// copy the summary): icon and title in the muted colour, half-faded while disabled, a raised fill
// under the pointer. An action that copies confirms every activation: its icon turns into a checkmark
// until 1.5 s after the last copy and "copied" is spoken each time. 26 high, 8 in from each side;
// the title is its spoken name and tooltip. Main thread.
class MeetingDetailInlineAction : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 26;
    static constexpr int kHoverMs = 100;
    static constexpr int kPaddingX = 8;
    static constexpr int kSpacing = 5;
    static constexpr qreal kIconSide = 12;
    static constexpr qreal kRadius = 8;

    // `title` arrives localised. The clock, `defaults` and `motion` outlive the button; `announcer`
    // and `motion` may be null.
    MeetingDetailInlineAction(const QString& title, const QString& symbolName, bool confirmsCopy,
                              std::function<void()> action, const AsyncClock& clock, Announcer* announcer,
                              const UserDefaults& defaults, const DesktopReduceMotion* motion,
                              QWidget* parent = nullptr);

    bool confirmsCopy() const { return confirmation_ != nullptr; }
    bool isConfirmingCopy() const;
    CopyConfirmationIcon* icon() const { return icon_; }
    bool isHovered() const { return hovered_; }
    bool isEasing() const;
    bool showsFocusRing() const { return ringShown_ && hasFocus(); }
    QColor labelColor() const;
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    void perform();
    void placeIcon();

    std::function<void()> action_;
    CopyConfirmation* confirmation_ = nullptr;
    CopyConfirmationIcon* icon_;
    ControlColourEasing* hover_;
    bool hovered_ = false;
    bool ringShown_ = false;
};

} // namespace corvel
