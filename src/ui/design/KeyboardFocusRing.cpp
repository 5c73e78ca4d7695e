/*
 * Shows a ring on a control focused by keyboard, gives focus to controls that are yet to show, and
 * keeps the focus in place when its control goes away. An application-wide filter remembers
 * whether the last press was a key; each ring combines that with the focus reason, and refresh()
 * decides whether and where the ring shows. An inside ring is this frame itself, a child of the
 * control, while an outside ring is a separate OutsideRing that showOutside() places in an
 * ancestor. The focus keeper at the end checks for waiting landings, so that it gives way to them.
 */
#include "ui/design/KeyboardFocusRing.h"

#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/FocusPlaceKeeper.h"
#include "ui/design/RoundedBox.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

// Watches every press the application receives, to tell a keyboard user from a pointer user.
class PressKindWatch : public QObject {
public:
    // Needs a living application object, which lastPressWasKey() checks before calling. Presses
    // made before the first call are not known.
    static PressKindWatch& shared() {
        static PressKindWatch* watch = [] {
            auto* made = new PressKindWatch(qApp); // owned by the application object
            qApp->installEventFilter(made);
            return made;
        }();
        return *watch;
    }

    bool lastWasKey() const { return lastWasKey_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        // This event comes ahead of the key press, and also for a key that then triggers a
        // shortcut and is never delivered as a KeyPress. Without it, focus moved by a shortcut
        // would be judged by an older press.
        case QEvent::ShortcutOverride:
            lastWasKey_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            lastWasKey_ = false;
            break;
        default:
            break;
        }
        // The watch only observes; returning true would swallow the press for the whole
        // application.
        return false;
    }

private:
    using QObject::QObject;
    bool lastWasKey_ = false;
};

// How far a ring drawn outside reaches beyond the control's edge.
const int kOutset = static_cast<int>(std::ceil(KeyboardFocusRing::kGap + KeyboardFocusRing::kWidth));

// The ring around a control, drawn in an ancestor: its corners follow the control's, `kOutset` further
// out.
class OutsideRing : public QFocusFrame {
public:
    OutsideRing(QWidget* host, qreal controlRadius)
        : QFocusFrame(host)
        , controlRadius_(controlRadius) {
        setObjectName(QStringLiteral("KeyboardFocusRingOutside"));
        hide();
    }

    void setControlRadius(qreal radius) {
        controlRadius_ = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // This frame is the control's box grown by kOutset on each side, so growing the radius by
        // the same amount keeps the corners concentric: with an outset of 4, a control radius of 8
        // gives 12.
        KeyboardFocusRing::paint(painter, QRectF(rect()), controlRadius_ + kOutset, palette());
    }

private:
    qreal controlRadius_;
};

// The nearest ancestor of `control` that holds the ring around it whole; failing that, the viewport of
// the scroll area it lies in, or its window, which cut the ring where the control itself is cut.
QWidget* hostFor(const QWidget& control) {
    QWidget* host = control.parentWidget();
    while (host != nullptr) {
        // The control's box in the host's coordinates, grown by the ring's reach. With an outset
        // of 4, a control at (2, 2) in its parent needs a ring starting at (-2, -2), which the
        // parent would clip, so the search goes one level up.
        const QRect around = QRect(control.mapTo(host, QPoint(0, 0)), control.size())
                                 .adjusted(-kOutset, -kOutset, kOutset, kOutset);
        QWidget* const up = host->parentWidget();
        // A host directly inside a scroll area is taken as its viewport and ends the climb. Placed
        // any higher, the ring would stay visible over the scroll area after its control had
        // scrolled out of sight.
        if (host->rect().contains(around) || host->isWindow() || up == nullptr ||
            qobject_cast<QAbstractScrollArea*>(up) != nullptr) {
            return host;
        }
        host = up;
    }
    // Reached only when the control has no parent.
    return nullptr;
}

// Gives its control the focus when the control first shows, if the focus is still where it was when the
// landing was asked for (nowhere, or on a control that is going away), then goes.
class LandingOnShow : public QObject {
public:
    LandingOnShow(QWidget& target, Qt::FocusReason reason)
        : QObject(&target)
        , reason_(reason)
        , focusWhenAsked_(QApplication::focusWidget()) {
        target.installEventFilter(this);
        ++waiting_;
    }
    // A target deleted before it shows takes its landing with it. The landing still has to leave
    // the count, or isLandingWaiting() would stay true for good.
    ~LandingOnShow() override { finish(); }
    LandingOnShow(const LandingOnShow&) = delete;
    LandingOnShow& operator=(const LandingOnShow&) = delete;

    static bool anyWaiting() { return waiting_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && watched == parent() && event->type() == QEvent::Show) {
            // Counted off before the focus moves, so code that runs on the focus change no longer
            // sees this landing as waiting.
            finish();
            auto* const target = static_cast<QWidget*>(watched);
            QWidget* const now = QApplication::focusWidget();
            // The focus counts as moved only if a visible widget other than the one noted at the
            // start has it now; the landing then leaves it there.
            const bool moved = now != nullptr && now != focusWhenAsked_.data() && now->isVisible();
            if (!moved && target->isVisible() && target->isEnabled()) {
                target->setFocus(reason_);
            }
            // Deferred because this object's own event filter is still running.
            deleteLater();
        }
        return false;
    }

private:
    // Runs on the show event and again from the destructor; done_ makes the count drop only once.
    void finish() {
        if (!done_) {
            done_ = true;
            --waiting_;
        }
    }

    static inline int waiting_ = 0;
    bool done_ = false;
    Qt::FocusReason reason_;
    QPointer<QWidget> focusWhenAsked_;
};

} // namespace

bool KeyboardFocusRing::showsFor(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    // A plain setFocus() call carries this reason, so the last press decides: a page opened with
    // Enter shows the ring on its first control, one opened with a click does not.
    case Qt::OtherFocusReason:
        return lastPressWasKey();
    default:
        return false;
    }
}

void KeyboardFocusRing::paint(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBox{rect, radius, Qt::transparent, CorvelTheme::color(CorvelTheme::Role::focus, palette), kWidth}
        .paint(painter);
    painter.restore();
}

KeyboardFocusRing* KeyboardFocusRing::attach(QWidget* control, qreal radius, Placement placement,
                                             Showing showing) {
    // A control keeps one ring, so attaching again updates the existing one. The explicit update()
    // repaints a changed radius even when setPlacement() finds the same placement and returns
    // early.
    if (KeyboardFocusRing* ring = of(control)) {
        ring->radius_ = radius;
        ring->showing_ = showing;
        // outside_ is filled with an OutsideRing in showOutside(), which is what makes this
        // static_cast valid.
        if (auto* outside = static_cast<OutsideRing*>(ring->outside_.data()); outside != nullptr) {
            outside->setControlRadius(radius);
        }
        ring->setPlacement(placement);
        ring->update();
        return ring;
    }
    // The control is the parent and deletes the ring, so the caller does not own the result.
    return new KeyboardFocusRing(control, radius, placement, showing);
}

KeyboardFocusRing* KeyboardFocusRing::of(const QWidget* control) {
    // Limited to direct children, so that a ring belonging to a control nested inside this one is
    // not taken for its own.
    return control == nullptr ? nullptr
                              : control->findChild<KeyboardFocusRing*>(QString(), Qt::FindDirectChildrenOnly);
}

void KeyboardFocusRing::land(QWidget* target) {
    if (target == nullptr) {
        return;
    }
    // The reason is fixed now, not when the target shows. A landing asked for by key therefore
    // still shows the ring if a click comes in between.
    const Qt::FocusReason reason = lastPressWasKey() ? Qt::ShortcutFocusReason : Qt::OtherFocusReason;
    if (target->isVisible()) {
        target->setFocus(reason);
        return;
    }
    // One waiting landing per target; a newer one replaces it.
    for (QObject* const child : target->children()) {
        // LandingOnShow declares no Q_OBJECT, so qobject_cast cannot identify it. The delete
        // changes the list being walked, which is why the loop must end right after it.
        if (auto* const waiting = dynamic_cast<LandingOnShow*>(child); waiting != nullptr) {
            delete waiting;
            break;
        }
    }
    new LandingOnShow(*target, reason); // owned by the target
}

bool KeyboardFocusRing::isLandingWaiting() {
    return LandingOnShow::anyWaiting();
}

bool KeyboardFocusRing::lastPressWasKey() {
    return qApp != nullptr && PressKindWatch::shared().lastWasKey();
}

KeyboardFocusRing::KeyboardFocusRing(QWidget* control, qreal radius, Placement placement, Showing showing)
    : QFocusFrame(control)
    , control_(control)
    , radius_(radius)
    , placement_(placement)
    , showing_(showing) {
    setObjectName(QStringLiteral("KeyboardFocusRing"));
    // Starts the watch with the first ring, so that presses are already recorded when a focus
    // change asks about them.
    PressKindWatch::shared();
    hide();
    control->installEventFilter(this);
    // A text field's line edit takes the focus for the frame around it.
    if (QWidget* const proxy = control->focusProxy(); proxy != nullptr) {
        proxy->installEventFilter(this);
    }
    // A control that already has the focus sent its FocusIn before this filter was installed. It
    // is treated as reached by keyboard, so the ring shows at once.
    byKeyboard_ = control->hasFocus();
    followItemView();
    refresh();
}

KeyboardFocusRing::~KeyboardFocusRing() {
    // The ring outside lives in an ancestor, which outlives the control.
    delete outside_.data();
}

bool KeyboardFocusRing::isShowing() const {
    // With outside placement this frame stays hidden, and only the separate ring tells whether
    // something is on screen.
    if (placement_ == Placement::inside) {
        return isVisible();
    }
    const QWidget* const outside = outside_.data();
    return outside != nullptr && outside->isVisible();
}

void KeyboardFocusRing::setPlacement(Placement placement) {
    if (placement == placement_) {
        return;
    }
    placement_ = placement;
    refresh();
}

// In an item view the ring surrounds the current row, which moves on scrolling, on a change of the
// current item and on model changes. The connections go to the models the view has at this moment,
// so a view should have its model set before the ring is attached.
void KeyboardFocusRing::followItemView() {
    auto* view = qobject_cast<QAbstractItemView*>(control_.data());
    if (view == nullptr) {
        return;
    }
    const auto follow = [this] {
        // A hidden ring takes its geometry when it next shows. With outside placement this frame
        // is never visible, and the ring goes around the whole control, so rows need no following.
        if (isVisible()) {
            refresh();
        }
    };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
    if (view->selectionModel() != nullptr) {
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
    }
    if (QAbstractItemModel* const model = view->model(); model != nullptr) {
        connect(model, &QAbstractItemModel::layoutChanged, this, follow);
        connect(model, &QAbstractItemModel::modelReset, this, follow);
        connect(model, &QAbstractItemModel::rowsInserted, this, follow);
        connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
        connect(model, &QAbstractItemModel::dataChanged, this, follow);
    }
}

QRect KeyboardFocusRing::ringedArea(const QWidget& control) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(&control);
    if (view != nullptr && view->currentIndex().isValid()) {
        const QRect row = view->visualRect(view->currentIndex());
        // Only the visible part of the row is ringed: a row 30 high that starts at -10 in the
        // viewport gives an area 20 high at its top. A row scrolled out entirely leaves an empty
        // area, and the whole control is ringed instead.
        const QRect shown = row.intersected(view->viewport()->rect());
        if (!shown.isEmpty()) {
            // visualRect() is in viewport coordinates, while the ring is placed in the view, whose
            // frame and headers shift the viewport.
            return QRect(view->viewport()->mapTo(view, shown.topLeft()), shown.size());
        }
    }
    return control.rect();
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event) {
    const bool proxy = control_ != nullptr && watched == control_->focusProxy();
    if (watched != control_ && !proxy) {
        // A widget between the control and the ring outside it moved or changed size.
        const bool between =
            std::any_of(watched_.cbegin(), watched_.cend(),
                        [watched](const QPointer<QWidget>& held) { return held == watched; });
        if (between && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            refresh();
        }
        return QFocusFrame::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The window or a popup handing the focus back does not change how the user got there.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            byKeyboard_ = showsFor(reason);
        }
        refresh();
        break;
    }
    // FocusOut leaves byKeyboard_ as it is; refresh() hides the ring because the control no longer
    // has the focus. The flag is thus still there when the window becomes active again.
    case QEvent::FocusOut:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::EnabledChange:
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void KeyboardFocusRing::refresh() {
    const QWidget* const control = control_.data();
    if (control == nullptr) {
        return;
    }
    // hasFocus() follows the focus proxy, so a text field counts as focused while its line edit
    // has the focus.
    const bool shown = (byKeyboard_ || showing_ == Showing::always) && control->hasFocus() &&
                       control->isEnabled() && control->isVisible();
    // Done only on the change from hidden to shown. refresh() also runs on every move and resize
    // of the control, and would otherwise repeat this each time.
    if (shown && !isShowing()) {
        const QRect ring = placement_ == Placement::outside
                               ? control->rect().adjusted(-kOutset, -kOutset, kOutset, kOutset)
                               : ringedArea(*control);
        CorvelScrollEdgeFades::bringClear(*control, ring);
    }
    if (placement_ == Placement::outside) {
        // Each branch hides the other kind of ring first, so a changed placement does not leave
        // two rings on screen.
        setVisible(false);
        showOutside(shown);
        return;
    }
    showOutside(false);
    if (shown) {
        setGeometry(ringedArea(*control));
        // Puts the ring above the control's other children, which could otherwise cover it.
        raise();
    }
    setVisible(shown);
}

void KeyboardFocusRing::showOutside(bool shown) {
    QWidget* const control = control_.data();
    // Looked up on each call, because a move or resize can make the ring outgrow its present host
    // or fit into a nearer one.
    QWidget* const host = shown && control != nullptr ? hostFor(*control) : nullptr;
    QFocusFrame* outside = outside_.data();
    if (host == nullptr) {
        if (outside != nullptr) {
            outside->hide();
        }
        watchBetween(nullptr, nullptr);
        return;
    }
    if (outside == nullptr) {
        outside = new OutsideRing(host, radius_); // deleted with this ring, or with its host
        outside_ = outside;
    } else if (outside->parentWidget() != host) {
        // setParent() hides a widget, so the show() at the end is needed even for a ring that was
        // already visible.
        outside->setParent(host);
    }
    watchBetween(control, host);
    const QRect box(control->mapTo(host, QPoint(0, 0)), control->size());
    outside->setGeometry(box.adjusted(-kOutset, -kOutset, kOutset, kOutset));
    outside->raise();
    outside->show();
}

// Watches the widgets strictly between the control and the host. When one of them moves, the
// control gets no Move event, since its place in its own parent is unchanged, yet its place in the
// host shifts. For a control in a panel in a page that hosts the ring, the panel is watched.
void KeyboardFocusRing::watchBetween(const QWidget* control, const QWidget* host) {
    QList<QPointer<QWidget>> between;
    for (QWidget* widget = control != nullptr ? control->parentWidget() : nullptr;
         widget != nullptr && widget != host; widget = widget->parentWidget()) {
        between.append(widget);
    }
    // Usually the chain is unchanged and the filters stay installed. A widget deleted since then
    // reads as null in watched_, which makes the lists differ.
    if (between == watched_) {
        return;
    }
    for (const QPointer<QWidget>& held : std::as_const(watched_)) {
        if (held != nullptr) {
            held->removeEventFilter(this);
        }
    }
    watched_ = between;
    for (const QPointer<QWidget>& held : std::as_const(watched_)) {
        held->installEventFilter(this);
    }
}

void KeyboardFocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), radius_, palette());
}

namespace {

// How often rescue() puts itself off for a waiting landing. Counting down from 3 to 0 gives four
// checks, and the fourth acts even if a landing still waits.
constexpr int kKeptTurns = 3;

// Tells whether a widget is in a state to keep the focus, not whether it has it; null gives false.
bool holdsFocus(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled();
}

} // namespace

// FocusPlaceKeeper lives beside the landings it gives way to.
bool FocusPlaceKeeper::keep(QWidget& scope, std::function<QWidget*()> next) {
    QWidget* const focused = QApplication::focusWidget();
    // An ordinary Tab press starts from a visible, enabled control, so it returns false here and
    // moves on as usual. Only a control already hidden or disabled is handled.
    if (focused == nullptr || !scope.isAncestorOf(focused) || holdsFocus(focused)) {
        return false;
    }
    rescue(&scope, focused, std::move(next), kKeptTurns);
    return true;
}

void FocusPlaceKeeper::rescue(QPointer<QWidget> scope, QPointer<QWidget> lost, std::function<QWidget*()> next,
                              int turnsLeft) {
    if (scope == nullptr) {
        return;
    }
    // The zero delay lets the code that took the control away finish first. With the scope as
    // context, the call is dropped if the scope is deleted, so the lambda can use it without a
    // check.
    QTimer::singleShot(0, scope.data(), [scope, lost, next = std::move(next), turnsLeft]() mutable {
        QWidget* const focused = QApplication::focusWidget();
        // Without a focused widget, the focus is lost only if this window is active; otherwise the
        // user is simply in another window. With one, it must still be the old control and still
        // be hidden or disabled. Focus that went elsewhere, or a control that came back, ends the
        // rescue.
        const bool stillLost = focused == nullptr ? scope->window()->isActiveWindow()
                                                  : focused == lost.data() && !holdsFocus(focused);
        if (!stillLost) {
            return;
        }
        // A page about to show puts the focus on its own control: it is given the turn.
        if (KeyboardFocusRing::isLandingWaiting() && turnsLeft > 0) {
            rescue(scope, lost, std::move(next), turnsLeft - 1);
            return;
        }
        // next may be empty, or may return null or a control that is hidden or disabled; the focus
        // then stays put. An accepted target is visible, so land() focuses it at once instead of
        // waiting.
        if (QWidget* const target = next ? next() : nullptr; holdsFocus(target)) {
            KeyboardFocusRing::land(target);
        }
    });
}

} // namespace corvel
