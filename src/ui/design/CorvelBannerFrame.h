#pragma once

#include "ui/design/ThemeColor.h"

#include <QWidget>

class QAbstractAnimation;

namespace corvel {

// The framed box every banner sits in: 9 points of inner space, a fill in a rounded rectangle of
// radius 8 and a 1-point border inside its edge, both in colour roles. Subclasses lay out their
// content in the margins this sets. Main thread.
class CorvelBannerFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 9;
    static constexpr qreal kRadius = 8;
    // How far a moving banner travels as it enters or leaves.
    static constexpr int kSlideDistance = 6;

    CorvelBannerFrame(ThemeColor fill, ThemeColor border, QWidget* parent = nullptr);

    QColor fillColor() const { return fill_.resolve(palette()); }
    QColor borderColor() const { return border_.resolve(palette()); }

    // The banner's entrance and exit for its host to start (not started; deleted with the banner): a
    // fade, with a 6-point move down into place (and back up on exit) when `moves`. The fade goes
    // through an opacity effect the banner keeps afterwards.
    QAbstractAnimation* insertion(bool moves, int durationMs);
    QAbstractAnimation* removal(bool moves, int durationMs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractAnimation* transition(bool entering, bool moves, int durationMs);

    ThemeColor fill_;
    ThemeColor border_;
};

} // namespace corvel
