/*
 * Lays out the sidebar, detail and assistant columns by hand and moves the keyboard focus through
 * them in visual order. The setters record a chosen width or a visibility, and relayout() turns
 * that state into widget rectangles; resizes and each tick of the sidebar's slide take the same
 * path. Divider signals come back through the width setters, and relayout() then gives each
 * divider the width now shown. Tab handling rebuilds its order from the window's focus chain on
 * each request, so it follows controls that appear or vanish.
 */
#include "ui/window/MeetingNotesPanes.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/FocusPlaceKeeper.h"
#include "ui/window/MeetingNotesPaneDivider.h"

#include <QApplication>
#include <QPainter>

namespace corvel {

namespace {

using Widths = MeetingNotesPaneWidths;
constexpr int kSlideMilliseconds = 180;

} // namespace

// Takes the three panes as children, so they must not be null and are deleted with this widget.
// setParent() hides a widget, and the relayout() at the end is what makes the wanted ones visible
// again.
MeetingNotesPanes::MeetingNotesPanes(QWidget* sidebar, QWidget* detail, QWidget* assistant,
                                     const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , sidebar_(sidebar)
    , detail_(detail)
    , assistant_(assistant)
    , sidebarDivider_(new MeetingNotesPaneDivider(MeetingNotesPaneDivider::LineEdge::leading,
                                                  "meeting_notes_resize_sidebar",
                                                  "meeting_notes_resize_sidebar_hint", defaults, this))
    , assistantDivider_(new MeetingNotesPaneDivider(MeetingNotesPaneDivider::LineEdge::trailing,
                                                    "meeting_notes_resize_assistant",
                                                    "meeting_notes_resize_assistant_hint", defaults, this)) {
    for (QWidget* child : {sidebar_, static_cast<QWidget*>(sidebarDivider_), detail_,
                           static_cast<QWidget*>(assistantDivider_), assistant_}) {
        child->setParent(this);
    }
    sidebarDivider_->setRange(Widths::kSidebarMinimum, Widths::kSidebarMaximum);
    assistantDivider_->setRange(Widths::kAssistantMinimum, Widths::kAssistantMaximum);
    wireSidebarDivider();
    wireAssistantDivider();
    slide_.setDuration(kSlideMilliseconds);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    // Each tick stores the reveal and lays out again. The last tick delivers exactly 1 or 0, and
    // at 0 relayout() hides the column.
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        sidebarReveal_ = value.toDouble();
        relayout();
    });
    relayout();
}

// A drag starts from the width on screen, not the chosen one, which may be larger in a narrow
// window; otherwise the first pixels of a drag would seem to do nothing. Each move recomputes from
// that start, so overshooting a limit causes no drift: from 250, a travel of -80 gives 200, and
// coming back to -30 gives 220.
void MeetingNotesPanes::wireSidebarDivider() {
    connect(sidebarDivider_, &MeetingNotesPaneDivider::dragStarted, this,
            [this] { sidebarResizeStartWidth_ = displayedSidebarWidth(); });
    connect(sidebarDivider_, &MeetingNotesPaneDivider::dragMoved, this, [this](int translation) {
        // Travel that arrives without a recorded start is ignored.
        if (sidebarResizeStartWidth_) {
            setSidebarWidth(Widths::sidebarAfterDrag(*sidebarResizeStartWidth_, translation));
        }
    });
    connect(sidebarDivider_, &MeetingNotesPaneDivider::dragEnded, this,
            [this] { sidebarResizeStartWidth_.reset(); });
    connect(sidebarDivider_, &MeetingNotesPaneDivider::resetRequested, this,
            [this] { setSidebarWidth(Widths::kSidebarDefault); });
    connect(sidebarDivider_, &MeetingNotesPaneDivider::stepRequested, this, [this](int direction) {
        setSidebarWidth(Widths::sidebarAfterStep(displayedSidebarWidth(), direction));
    });
    connect(sidebarDivider_, &MeetingNotesPaneDivider::valueRequested, this,
            [this](int value) { setSidebarWidth(Widths::clampedSidebar(value)); });
}

// Mirrors the sidebar's wiring with the opposite drag direction, which assistantAfterDrag()
// handles. A step also counts from the shown width: with 370 chosen but 316 shown, one step
// narrower gives 296, a visible change.
void MeetingNotesPanes::wireAssistantDivider() {
    connect(assistantDivider_, &MeetingNotesPaneDivider::dragStarted, this,
            [this] { assistantResizeStartWidth_ = displayedAssistantWidth(); });
    connect(assistantDivider_, &MeetingNotesPaneDivider::dragMoved, this, [this](int translation) {
        if (assistantResizeStartWidth_) {
            setAssistantWidth(Widths::assistantAfterDrag(*assistantResizeStartWidth_, translation));
        }
    });
    connect(assistantDivider_, &MeetingNotesPaneDivider::dragEnded, this,
            [this] { assistantResizeStartWidth_.reset(); });
    connect(assistantDivider_, &MeetingNotesPaneDivider::resetRequested, this,
            [this] { setAssistantWidth(Widths::kAssistantDefault); });
    connect(assistantDivider_, &MeetingNotesPaneDivider::stepRequested, this, [this](int direction) {
        setAssistantWidth(Widths::assistantAfterStep(displayedAssistantWidth(), direction));
    });
    connect(assistantDivider_, &MeetingNotesPaneDivider::valueRequested, this,
            [this](int value) { setAssistantWidth(Widths::clampedAssistant(value)); });
}

// Stores the width as given; the dividers' handlers clamp beforehand and the layout clamps again
// when it reads it. The signal follows relayout(), so listeners see the new geometry. A window
// resize leaves the chosen width alone, so widening the window brings it back.
void MeetingNotesPanes::setSidebarWidth(int width) {
    if (width == sidebarWidth_) {
        return;
    }
    sidebarWidth_ = width;
    relayout();
    Q_EMIT widthsChanged();
}

void MeetingNotesPanes::setAssistantWidth(int width) {
    if (width == assistantWidth_) {
        return;
    }
    assistantWidth_ = width;
    relayout();
    Q_EMIT widthsChanged();
}

void MeetingNotesPanes::setSidebarShown(bool shown, bool animated) {
    // A repeated request during a slide is let through, so a call without animation can finish the
    // slide at once.
    if (shown == sidebarShown_ && !isSliding()) {
        return;
    }
    sidebarShown_ = shown;
    slide_.stop();
    // A double like sidebarReveal_, because QVariantAnimation interpolates only between values of
    // the same type.
    const double target = shown ? 1 : 0;
    if (!animated) {
        sidebarReveal_ = target;
        relayout();
        return;
    }
    // Starting from the current reveal lets a reversal halfway through continue from where the
    // column is, without a jump.
    slide_.setStartValue(sidebarReveal_);
    slide_.setEndValue(target);
    slide_.start();
}

bool MeetingNotesPanes::isSliding() const {
    return slide_.state() == QAbstractAnimation::Running;
}

void MeetingNotesPanes::setAssistantShown(bool shown) {
    if (shown == assistantShown_) {
        return;
    }
    assistantShown_ = shown;
    relayout();
}

int MeetingNotesPanes::displayedSidebarWidth() const {
    return Widths::displayedSidebar(width(), sidebarWidth_);
}

int MeetingNotesPanes::displayedAssistantWidth() const {
    return Widths::displayedAssistant(width(), sidebarWidth_, assistantWidth_);
}

// Describes the settled layout: it goes by sidebarShown_, which changes as soon as a slide begins,
// so during a slide it differs from where the widgets are.
MeetingNotesPaneWidths::Geometry MeetingNotesPanes::paneGeometry() const {
    return Widths::geometry(width(), height(), sidebarWidth_, assistantWidth_, sidebarShown_,
                            assistantShown_);
}

// At 994 both side columns still fit at their narrowest: 200 + 7 + 520 + 7 + 260.
QSize MeetingNotesPanes::minimumSizeHint() const {
    return {Widths::kWindowMinimumWidth, Widths::kWindowMinimumHeight};
}

QSize MeetingNotesPanes::sizeHint() const {
    return minimumSizeHint();
}

void MeetingNotesPanes::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MeetingNotesPanes::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
}

void MeetingNotesPanes::relayout() {
    // Visibility follows the reveal rather than sidebarShown_, so a sidebar on its way out stays
    // visible until the slide ends.
    const bool sliding = sidebarReveal_ > 0 && sidebarReveal_ < 1;
    const bool sidebarVisible = sliding || sidebarReveal_ >= 1;
    Widths::Geometry geometry =
        Widths::geometry(width(), height(), sidebarWidth_, assistantWidth_, sidebarVisible, assistantShown_);
    if (sliding) {
        // The column moves out to the left; the detail page follows its edge.
        const int offset = qRound((1 - sidebarReveal_) * (geometry.sidebar.width() + Widths::kDivider));
        geometry.sidebar.translate(-offset, 0);
        geometry.sidebarDivider.translate(-offset, 0);
        // setLeft() moves only the left edge, so the page widens while its right edge and the
        // assistant stay put. With a 250 sidebar at a reveal of 0.6 the offset is 103, and the
        // page starts at 154 instead of 257.
        geometry.detail.setLeft(geometry.detail.left() - offset);
    }
    const auto place = [](QWidget* widget, const QRect& rect, bool shown) {
        widget->setVisible(shown);
        if (shown) {
            widget->setGeometry(rect);
        }
    };
    place(sidebar_, geometry.sidebar, sidebarVisible);
    place(sidebarDivider_, geometry.sidebarDivider, sidebarVisible);
    place(detail_, geometry.detail, true);
    place(assistantDivider_, geometry.assistantDivider, assistantShown_);
    place(assistant_, geometry.assistant, assistantShown_);
    // The dividers get the settled widths even while hidden or sliding; setValue() ignores an
    // unchanged one.
    sidebarDivider_->setValue(displayedSidebarWidth());
    assistantDivider_->setValue(displayedAssistantWidth());
}

QList<QWidget*> MeetingNotesPanes::tabOrder() const {
    return tabOrderWith(nullptr);
}

QList<QWidget*> MeetingNotesPanes::tabOrderWith(const QWidget* also) const {
    const auto takesTab = [this, also](const QWidget* widget) {
        // Visibility is judged relative to this widget, so the order can be worked out before the
        // window is on screen. A control with a focus proxy is skipped because focus given to it
        // would land on the proxy. `also` passes whatever its state.
        return widget == also || (widget->isVisibleTo(this) && widget->isEnabled() &&
                                  (widget->focusPolicy() & Qt::TabFocus) && widget->focusProxy() == nullptr);
    };
    // The window's focus chain keeps each column's controls in the order they were made.
    const QList<QWidget*> columns{sidebar_, sidebarDivider_, detail_, assistantDivider_, assistant_};
    QList<QList<QWidget*>> byColumn(columns.size());
    QWidget* const start = window();
    // The chain is a ring, so the walk ends on returning to the window, which is not itself
    // listed.
    for (QWidget* widget = start->nextInFocusChain(); widget != start; widget = widget->nextInFocusChain()) {
        if (!takesTab(widget)) {
            continue;
        }
        for (qsizetype index = 0; index < columns.size(); ++index) {
            QWidget* const column = columns.at(index);
            // A column must also match itself, since isAncestorOf() is false for the same widget
            // and each divider is a column of its own. Controls outside the columns are dropped.
            if (widget == column || column->isAncestorOf(widget)) {
                byColumn[index].append(widget);
                break;
            }
        }
    }
    QList<QWidget*> order;
    for (const QList<QWidget*>& column : std::as_const(byColumn)) {
        order.append(column);
    }
    return order;
}

void MeetingNotesPanes::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window opens with the focus on the sidebar's first control, not on whatever control was
    // made first (a divider).
    if (window()->focusWidget() == nullptr) {
        // Reached only when the window has no focus widget yet, so a focus set earlier is kept.
        if (const QList<QWidget*> order = tabOrder(); !order.isEmpty()) {
            order.constFirst()->setFocus(Qt::OtherFocusReason);
        }
    }
}

// For a listed control, moves to its neighbour and wraps at the ends, so Tab cycles within the
// panes. A focused control missing from the order goes to FocusPlaceKeeper first, and to Qt's own
// handling if that returns false.
bool MeetingNotesPanes::focusNextPrevChild(bool next) {
    const QList<QWidget*> order = tabOrder();
    QWidget* const focused = QApplication::focusWidget();
    const qsizetype at = order.indexOf(focused);
    if (at < 0 && focused != nullptr) {
        // The control after the one going away, found while it is still in the chain.
        const QList<QWidget*> withLost = tabOrderWith(focused);
        const qsizetype lostAt = withLost.indexOf(focused);
        // The next control in order, wrapping from last to first, or null when the lost control is
        // outside the columns or stands alone. A QPointer turns null if that control is deleted
        // before the callback uses it.
        const QPointer<QWidget> after =
            lostAt >= 0 && withLost.size() > 1 ? withLost.at((lostAt + 1) % withLost.size()) : nullptr;
        if (FocusPlaceKeeper::keep(*this, [this, after]() -> QWidget* {
                // The order is taken afresh because the chosen control may itself have been hidden
                // or disabled by then; the first control is the fallback.
                const QList<QWidget*> now = tabOrder();
                if (after != nullptr && now.contains(after.data())) {
                    return after.data();
                }
                return now.isEmpty() ? nullptr : now.constFirst();
            })) {
            return true;
        }
    }
    if (at < 0 || order.isEmpty()) {
        return QWidget::focusNextPrevChild(next);
    }
    const qsizetype count = order.size();
    // Adding count - 1 steps back without a negative remainder: of 5 controls, going back from 0
    // gives (0 + 4) % 5 = 4.
    QWidget* const target = order.at((at + (next ? 1 : count - 1)) % count);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace corvel
