#pragma once

#include "assistant/MeetingDetailTabIndicator.h"

#include <QAbstractButton>

#include <optional>

class QVariantAnimation;

namespace corvel {

class ControlColourEasing;
class DesktopReduceMotion;

// One segment of the detail tab switch: the tab's title, semibold when selected, with the summary's
// badge after it (a small spinner while a summary is written, an accent dot when a new one arrived).
// Checkable, checked while it is the selection; a click does not uncheck it but asks the switch to
// select it again. 26 high, 14 in from each side. Hover eases in over 0.1 s and the selection over
// 0.12 s as the motion setting allows. Main thread.
class MeetingDetailTabSegment : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 26;
    static constexpr int kPaddingX = 14;
    static constexpr int kSpacing = 6;
    static constexpr qreal kRadius = 8;
    static constexpr qreal kSpinnerSide = 10;
    static constexpr qreal kDotSide = 6;
    static constexpr int kHoverMs = 100;
    static constexpr int kSelectionMs = 120;

    explicit MeetingDetailTabSegment(const QString& title, QWidget* parent = nullptr);

    void setIndicator(std::optional<MeetingDetailTabIndicator> indicator);
    std::optional<MeetingDetailTabIndicator> indicator() const { return indicator_; }
    bool isHovered() const { return hovered_; }
    // The app's motion setting (may be null: colours then change at once); outlives the segment.
    void setMotion(const DesktopReduceMotion* motion);
    bool isEasing() const;
    QColor titleColor() const;
    bool showsFocusRing() const { return ringShown_ && hasFocus(); }
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    std::optional<MeetingDetailTabIndicator> indicator_;
    QVariantAnimation* spinner_;
    ControlColourEasing* hover_;
    ControlColourEasing* selection_;
    bool hovered_ = false;
    bool ringShown_ = false;
};

} // namespace corvel
