#pragma once

#include "ui/design/ThemeColor.h"

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace corvel {

class CopyConfirmation;
class DesktopReduceMotion;

// A copy button's icon: its symbol in `color`, cross-fading to a checkmark in the success colour
// while a copy is confirmed (over 0.15 s, ease-out; at once when the desktop asks to reduce motion or
// no motion setting is given). Out of the accessibility tree: the announcement speaks instead. Main
// thread.
class CopyConfirmationIcon : public QWidget {
    Q_OBJECT

public:
    // `motion` may be null and otherwise outlives the icon.
    CopyConfirmationIcon(const QString& symbolName, ThemeColor color, qreal side,
                         const DesktopReduceMotion* motion, QWidget* parent = nullptr);

    // Shows the checkmark while `confirmation` confirms.
    void follow(const CopyConfirmation& confirmation);

    bool isConfirming() const { return confirming_; }
    void setConfirming(bool confirming);
    // How far the checkmark has faded in, 0 to 1.
    qreal checkmarkOpacity() const { return progress_; }
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    ThemeColor color_;
    qreal side_;
    const DesktopReduceMotion* motion_;
    bool confirming_ = false;
    qreal progress_ = 0;
    QVariantAnimation* fade_;
};

} // namespace corvel
