#pragma once

#include <QFocusFrame>
#include <QPointer>

class QPainter;

namespace corvel {

// The focus ring of the design system: a 2-pixel rounded outline in the `focus` colour, drawn inside a
// control's edge while the keyboard holds its focus (Tab, Backtab or a shortcut brought it there; a
// click or the window did not). A control that draws its own indicator asks `showsFor` and paints with
// `paint`; any other control gets one by `attach`, which lays a ring over it that follows its size and
// focus. The ring is a focus frame, so assistive technology does not count it among the control's
// children, and it lets every click through. It keeps its keyboard state while the window or a popup
// takes the focus away and gives it back. Over an item view it rings the current row (the whole view
// while it has none), following the row as the arrows and scrolling move it. Main thread.
class KeyboardFocusRing : public QFocusFrame {
    Q_OBJECT

public:
    static constexpr qreal kWidth = 2;

    static bool showsFor(Qt::FocusReason reason) {
        return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
               reason == Qt::ShortcutFocusReason;
    }

    // Paints the ring inside `rect`, in the `focus` colour of `palette`.
    static void paint(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette);

    // Lays a ring with corner `radius` over `control`; the control owns it. Calling it again returns the
    // ring already there (with the new radius).
    static KeyboardFocusRing* attach(QWidget* control, qreal radius);
    // The ring `attach` laid over `control`, or null.
    static KeyboardFocusRing* of(const QWidget* control);

    // Gives `target` the focus when the window brought the user somewhere new: as a keyboard move (its
    // ring shows where the keys now act) when the user's last press was a key, quietly after a click.
    // A target not shown yet (just made, its page about to show) takes it once it shows, unless the
    // focus moved elsewhere in the meantime: a hidden control holding the focus would be announced to a
    // screen reader while nothing of it is on the screen.
    static void land(QWidget* target);
    // Whether a landing waits for its target to show.
    static bool isLandingWaiting();
    // Whether the user's last press, since the first ring was laid, was a key rather than a mouse button.
    static bool lastPressWasKey();

    bool isShowing() const { return isVisible(); }
    qreal radius() const { return radius_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KeyboardFocusRing(QWidget* control, qreal radius);
    void refresh();
    void followItemView();
    QRect ringedArea(const QWidget& control) const;

    QPointer<QWidget> control_;
    qreal radius_;
    bool byKeyboard_ = false;
};

} // namespace corvel
