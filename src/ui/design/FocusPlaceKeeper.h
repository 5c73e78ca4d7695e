#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvel {

// When the focused control hides or turns disabled, Qt hands the focus at once to the next control in
// the window's chain (a divider, a Back button of the step that opens), and a screen reader announces
// that control before whatever the code that took the focused control away puts the focus where the
// user now is. A container whose controls come and go asks this from its `focusNextPrevChild`, where
// Qt asks it: nothing moves now, and only when nothing placed the focus by the next turns (and no
// landing waits for its control to show) does it go to `next()`, or stays where it is when that gives
// nothing. Main thread.
class FocusPlaceKeeper {
public:
    FocusPlaceKeeper() = delete;

    // Whether the focused control, inside `scope`, is going away and its place was kept; false leaves
    // the move to Qt.
    static bool keep(QWidget& scope, std::function<QWidget*()> next);

private:
    static void rescue(QPointer<QWidget> scope, QPointer<QWidget> lost, std::function<QWidget*()> next,
                       int turnsLeft);
};

} // namespace corvel
