#pragma once

#include "ui/design/ThemeColor.h"

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;

namespace corvel {

// How strong the top and bottom fade bands are, 0...1 each.
struct CorvelScrollEdgeOpacity {
    double top = 0;
    double bottom = 0;
    bool operator==(const CorvelScrollEdgeOpacity&) const = default;
};

// Two 22-point bands of the surface colour behind a scroll area, at its top and bottom, each as strong
// as the content beyond that edge reaches (full from 22 points on): content sinks into the surface at a
// scrollable edge. Lives over the viewport as its sibling, since a text view scrolls by moving the
// viewport's children; passes every click and wheel event through, and recomputes at most once per
// event-loop turn after scrolling, resizing or content changes. Main thread.
class CorvelScrollEdgeFades : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBandHeight = 22;
    static constexpr double kFullStrengthDistance = 22;

    // The fades of `area` (made on first call, owned by the area); later calls change the colour.
    static CorvelScrollEdgeFades* install(QAbstractScrollArea* area, ThemeColor background);

    // Strengths for a scroll position: (value - minimum) / 22 and (maximum - value) / 22, clamped.
    static CorvelScrollEdgeOpacity strengths(int minimum, int maximum, int value);

    // Scrolls every area with fades that holds `control` so that `shown` (in the control's coordinates:
    // the control with its focus ring) lies clear of the bands that are showing, as far as the area
    // scrolls: a focused control under a band would hide its focus.
    static void bringClear(const QWidget& control, const QRect& shown);

    CorvelScrollEdgeOpacity opacity() const { return opacity_; }

Q_SIGNALS:
    void opacityChanged(corvel::CorvelScrollEdgeOpacity opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelScrollEdgeFades(QAbstractScrollArea* area, ThemeColor background);
    void scheduleReport();
    void report();
    void clear(const QWidget& control, const QRect& shown) const;
    void followViewport();
    void restack();

    // The vertical bar and the viewport, not the area: the fades die with the area while it is
    // already half destroyed, where a pointer of the area's own type must not be touched.
    QPointer<QScrollBar> bar_;
    QPointer<QWidget> viewport_;
    ThemeColor background_;
    CorvelScrollEdgeOpacity opacity_;
    bool reportScheduled_ = false;
};

// Adds scroll-edge fades in `background` to `area`.
inline CorvelScrollEdgeFades* corvelScrollEdgeFades(QAbstractScrollArea* area, ThemeColor background) {
    return CorvelScrollEdgeFades::install(area, background);
}

} // namespace corvel
