#pragma once

#include <QFocusFrame>
#include <QList>
#include <QPointer>

#include <cstdint>

class QPainter;

namespace corvel {

// The focus ring of the design system: a 2-pixel rounded outline in the `focus` colour while the keyboard
// holds a control's focus (Tab, Backtab or a shortcut brought it there, or the app moved it there after a
// key; a click or the window did not). It lies inside the control's edge, or for a control filled with
// the focus colour (a primary button), outside it with a gap, where it shows against what is around.
// A control that draws its own indicator asks `showsFor` and paints with `paint`; any other control gets
// one by `attach`, which lays a ring over (or around) it that follows its size, place and focus. A text
// field's ring shows whenever it holds the focus, as its caret does. The ring is a focus frame, so
// assistive technology does not count it among the control's children, and it lets every click through.
// It keeps its keyboard state while the window or a popup takes the focus away and gives it back. Over
// an item view it rings the current row (the whole view while it has none), following the row as the
// arrows and scrolling move it. A ring that starts to show under a scroll area's edge fade scrolls the
// area until it lies clear of the fade. Main thread.
class KeyboardFocusRing : public QFocusFrame {
    Q_OBJECT

public:
    static constexpr qreal kWidth = 2;
    // Between a control's edge and a ring drawn outside it.
    static constexpr qreal kGap = 2;

    enum class Placement : std::uint8_t {
        // On the control's edge, inside it.
        inside,
        // Around the control, `kGap` away from its edge: for a control whose fill is the ring's colour.
        outside,
    };

    enum class Showing : std::uint8_t {
        // When the keyboard brought the focus (`showsFor`).
        byKeyboard,
        // Whenever the control holds the focus: a text field, which a click readies for typing too.
        always,
    };

    // Whether a control that took the focus for `reason` shows its ring: Tab, Backtab or a shortcut
    // brought it there, or the app moved it there right after a key (a page that opened on Return).
    static bool showsFor(Qt::FocusReason reason);

    // Paints the ring inside `rect`, in the `focus` colour of `palette`.
    static void paint(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette);

    // Lays a ring over `control`, whose corner radius is `radius`; the control owns it. Calling it again
    // returns the ring already there (with the new radius and placement).
    static KeyboardFocusRing* attach(QWidget* control, qreal radius, Placement placement = Placement::inside,
                                     Showing showing = Showing::byKeyboard);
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

    ~KeyboardFocusRing() override;

    bool isShowing() const;
    qreal radius() const { return radius_; }
    Placement placement() const { return placement_; }
    void setPlacement(Placement placement);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KeyboardFocusRing(QWidget* control, qreal radius, Placement placement, Showing showing);
    void refresh();
    void showOutside(bool shown);
    void watchBetween(const QWidget* control, const QWidget* host);
    void followItemView();
    QRect ringedArea(const QWidget& control) const;

    QPointer<QWidget> control_;
    qreal radius_;
    Placement placement_;
    Showing showing_;
    bool byKeyboard_ = false;
    // The ring drawn outside the control lives in an ancestor with room for it; the widgets between
    // them move it when they move.
    QPointer<QFocusFrame> outside_;
    QList<QPointer<QWidget>> watched_;
};

} // namespace corvel
