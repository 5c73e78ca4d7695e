#pragma once

#include "ui/design/ThemeColor.h"

#include <QWidget>

class QVariantAnimation;

namespace corvel {

class DesktopReduceMotion;

// A small indeterminate progress indicator: a three-quarter arc that turns once a second while it is
// shown, for work whose length is not known. It turns only while visible, and holds still with its
// gap at the top while the desktop asks for less motion. It only decorates: the text or control
// beside it says what runs, so it stays out of the accessibility tree. Main thread.
class CorvelActivityIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTurnMs = 1000;

    // `motion` may be null (motion is then never reduced) and outlives the indicator.
    CorvelActivityIndicator(int side, ThemeColor color, const DesktopReduceMotion* motion,
                            QWidget* parent = nullptr);

    void setColor(ThemeColor color);
    bool isTurning() const;
    // Degrees the arc has turned from its resting place.
    qreal angle() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    int side_;
    ThemeColor color_;
    const DesktopReduceMotion* motion_;
    QVariantAnimation* turn_;
};

} // namespace corvel
