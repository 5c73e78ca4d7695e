/*
 * Lays a click-through widget over a scroll area's viewport and fades the content at the top and
 * bottom edges while more lies beyond them. Scroll bar signals and viewport resizes queue one
 * report, which turns the bar's position into two strengths, stores them, repaints and emits the
 * change. Event filters keep the widget on the viewport and in the right stacking order.
 * Separately, bringClear scrolls a control out from under the bands, using strengths computed on
 * the spot.
 */
#include "ui/design/CorvelScrollEdgeFades.h"

#include "ui/design/CorvelAccessibility.h"
#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

double strength(double distance) {
    const double value = distance / CorvelScrollEdgeFades::kFullStrengthDistance;
    // Written as a negation so that NaN also gives 0. Half the full-strength distance gives 0.5,
    // and anything past it stays at 1.
    if (!(value > 0)) {
        return 0;
    }
    return std::min(value, 1.0);
}

} // namespace

CorvelScrollEdgeFades::CorvelScrollEdgeFades(QAbstractScrollArea* area, ThemeColor background)
    : QWidget(area)
    , bar_(area->verticalScrollBar())
    , viewport_(area->viewport())
    , background_(background) {
    setObjectName(QStringLiteral("corvelScrollEdgeFades"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    CorvelAccessibility::hide(this);
    // Takes the geometry by hand once, since the filter installed next reports only later changes.
    followViewport();
    viewport_->installEventFilter(this);
    area->installEventFilter(this);
    connect(bar_, &QScrollBar::valueChanged, this, &CorvelScrollEdgeFades::scheduleReport);
    connect(bar_, &QScrollBar::rangeChanged, this, &CorvelScrollEdgeFades::scheduleReport);
    restack();
    // Needed because a child added to a parent that is already visible stays hidden until shown.
    show();
    scheduleReport();
}

CorvelScrollEdgeFades* CorvelScrollEdgeFades::install(QAbstractScrollArea* area, ThemeColor background) {
    if (area == nullptr) {
        return nullptr;
    }
    // Keeps one overlay per area: a second call changes only the colour. The search stays at
    // direct children, so the overlay of a scroll area nested inside is not mistaken for this one.
    auto* existing = area->findChild<CorvelScrollEdgeFades*>(QString(), Qt::FindDirectChildrenOnly);
    if (existing != nullptr) {
        existing->background_ = background;
        existing->update();
        return existing;
    }
    return new CorvelScrollEdgeFades(area, background); // owned by the area
}

CorvelScrollEdgeOpacity CorvelScrollEdgeFades::strengths(int minimum, int maximum, int value) {
    // Widens to double before subtracting, so a range near the integer limits cannot overflow.
    return {strength(static_cast<double>(value) - minimum), strength(static_cast<double>(maximum) - value)};
}

void CorvelScrollEdgeFades::bringClear(const QWidget& control, const QRect& shown) {
    // The innermost area first: an outer one then sees where the inner one put the control.
    for (const QWidget* up = control.parentWidget(); up != nullptr;
         up = up->isWindow() ? nullptr : up->parentWidget()) {
        // An overlay is a direct child of its area, so this finds one only when the ancestor is
        // itself a fitted area.
        const auto* fades =
            up->findChild<const CorvelScrollEdgeFades*>(QString(), Qt::FindDirectChildrenOnly);
        if (fades != nullptr) {
            fades->clear(control, shown);
        }
    }
}

void CorvelScrollEdgeFades::clear(const QWidget& control, const QRect& shown) const {
    QScrollBar* const bar = bar_.data();
    const QWidget* const viewport = viewport_.data();
    if (bar == nullptr || viewport == nullptr || !viewport->isAncestorOf(&control) ||
        bar->maximum() <= bar->minimum()) {
        return;
    }
    // The bands as they are now, not as last reported: the report waits for the end of the turn.
    const CorvelScrollEdgeOpacity now = strengths(bar->minimum(), bar->maximum(), bar->value());
    // The rectangle comes in the control's coordinates and is moved into the viewport's, where the
    // bands are measured.
    const QRect place(control.mapTo(viewport, shown.topLeft()), shown.size());
    const int clearTop = now.top > 0 ? kBandHeight : 0;
    const int clearBottom = viewport->height() - (now.bottom > 0 ? kBandHeight : 0);
    if (place.top() < clearTop) {
        // Treats a bar step as a pixel. If the band were 24 high, a control at 10 would lower the
        // value by 14 and land at 24.
        bar->setValue(bar->value() - (clearTop - place.top()));
    } else if (place.bottom() >= clearBottom) {
        // A control taller than the clear space keeps its top in sight.
        bar->setValue(bar->value() + std::min(place.bottom() + 1 - clearBottom, place.top() - clearTop));
    }
}

bool CorvelScrollEdgeFades::eventFilter(QObject* watched, QEvent* event) {
    if (viewport_ != nullptr && watched == viewport_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            followViewport();
            scheduleReport();
        }
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // Children added to the area later must not cover the bands.
        QTimer::singleShot(0, this, [this] { restack(); });
    }
    return QWidget::eventFilter(watched, event);
}

void CorvelScrollEdgeFades::followViewport() {
    // One read of the guarded pointer: the optimiser cannot prove two reads agree.
    if (const QWidget* viewport = viewport_.data(); viewport != nullptr) {
        setGeometry(viewport->geometry());
    }
}

// Right above the viewport and its content, under the scroll bars, which stay visible and usable.
void CorvelScrollEdgeFades::restack() {
    raise();
    if (bar_ == nullptr) {
        return;
    }
    QWidget* barHolder = bar_;
    // Climbs to the ancestor that is a direct child of the area, since only siblings can be
    // stacked against each other; Qt keeps the bar inside a container. If the bar has left the
    // area, the climb ends elsewhere and nothing is raised.
    while (barHolder->parentWidget() != nullptr && barHolder->parentWidget() != parentWidget()) {
        barHolder = barHolder->parentWidget();
    }
    if (barHolder->parentWidget() == parentWidget() && barHolder != this) {
        barHolder->raise();
    }
}

// Merges a burst of changes, such as a new range and a new value in the same turn, into one
// report.
void CorvelScrollEdgeFades::scheduleReport() {
    if (reportScheduled_) {
        return;
    }
    reportScheduled_ = true;
    QMetaObject::invokeMethod(this, &CorvelScrollEdgeFades::report, Qt::QueuedConnection);
}

void CorvelScrollEdgeFades::report() {
    // Cleared before the early returns, which would otherwise block later reports, and before the
    // signal, so a slot that scrolls can queue another.
    reportScheduled_ = false;
    if (bar_ == nullptr) {
        return;
    }
    const CorvelScrollEdgeOpacity next = strengths(bar_->minimum(), bar_->maximum(), bar_->value());
    // Scrolling far from both ends keeps both strengths at 1, so it causes neither a repaint nor a
    // signal.
    if (next == opacity_) {
        return;
    }
    opacity_ = next;
    update();
    Q_EMIT opacityChanged(opacity_);
}

void CorvelScrollEdgeFades::paintEvent(QPaintEvent*) {
    if (opacity_.top <= 0 && opacity_.bottom <= 0) {
        return;
    }
    QPainter painter(this);
    const QColor solid = background_.resolve(palette());
    // The same colour at zero alpha, so only the opacity varies across a band and not the hue.
    QColor clear = solid;
    clear.setAlpha(0);
    const auto band = [&](double strength, qreal top, bool solidFirst) {
        if (strength <= 0) {
            return;
        }
        const QRectF rect(0, top, width(), kBandHeight);
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, solidFirst ? solid : clear);
        gradient.setColorAt(1, solidFirst ? clear : solid);
        // Scales the whole gradient by the band's strength; set for each band, as the painter
        // keeps the previous value.
        painter.setOpacity(strength);
        painter.fillRect(rect, gradient);
    };
    band(opacity_.top, 0, true);
    band(opacity_.bottom, height() - kBandHeight, false);
}

} // namespace corvel
