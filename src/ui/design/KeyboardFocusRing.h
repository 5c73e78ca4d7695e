#pragma once

#include <Qt>

namespace corvel {

// Whether a control shows its focus ring: only when the keyboard brought the focus (Tab, Backtab or a
// shortcut), not when a click or the window did.
struct KeyboardFocusRing {
    static bool showsFor(Qt::FocusReason reason) {
        return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
               reason == Qt::ShortcutFocusReason;
    }
};

} // namespace corvel
