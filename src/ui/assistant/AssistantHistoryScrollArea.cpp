#include "ui/assistant/AssistantHistoryScrollArea.h"

#include "ui/design/CorvelOverlayScrollers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

namespace corvel {

namespace {

// The overlay style, answering that the bar does not overlap the viewport.
class BesideViewportScrollStyle final : public CorvelOverlayScrollStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override {
        if (metric == PM_ScrollView_ScrollBarOverlap) {
            return 0;
        }
        return CorvelOverlayScrollStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

AssistantHistoryScrollArea::AssistantHistoryScrollArea(QWidget* parent)
    : QScrollArea(parent) {
    QScrollBar* bar = verticalScrollBar();
    // Owned by the area, which outlives its bar's use of it.
    auto* style = new BesideViewportScrollStyle;
    style->setParent(this);
    bar->setStyle(style);
    QEvent relayout(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &relayout);
    // Direct: the margin is in place before Qt places the bar for the new range.
    connect(bar, &QScrollBar::rangeChanged, this, &AssistantHistoryScrollArea::followBar);
}

void AssistantHistoryScrollArea::followBar() {
    // Qt shows the transient bar only while there is somewhere to scroll; only then does it take the
    // strip that the viewport reaches under again.
    const QScrollBar* bar = verticalScrollBar();
    const bool shown = verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                       bar->minimum() < bar->maximum() && !bar->sizeHint().isEmpty();
    const int right = shown ? -bar->sizeHint().width() : 0;
    if (viewportMargins().right() != right) {
        setViewportMargins(0, 0, right, 0);
    }
}

} // namespace corvel
