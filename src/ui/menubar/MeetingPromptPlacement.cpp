/*
 * Computes the prompt window's position, screen and need to move or resize from values passed in,
 * keeping no state and touching no window.
 */
#include "ui/menubar/MeetingPromptPlacement.h"

#include <cstdlib>

namespace corvel {

QPoint MeetingPromptPlacement::origin(const QRect& availableGeometry, QSize windowSize, int screenPadding,
                                      int visibleContentInset) {
    // QRect::right() is the last pixel column; the right edge lies one past it.
    const int rightEdge = availableGeometry.x() + availableGeometry.width();
    // For an available area of 1920 by 1080 at 0,0, a 408 by 206 window, padding 20 and inset 24,
    // x is 1920 - 408 - 20 + 24 = 1516 and y is 20 - 24 = -4. The visible panel then ends at 1900
    // and starts at 20.
    return {rightEdge - windowSize.width() - screenPadding + visibleContentInset,
            availableGeometry.y() + screenPadding - visibleContentInset};
}

bool MeetingPromptPlacement::needsMove(QPoint current, QPoint target) {
    return std::abs(current.x() - target.x()) > 1 || std::abs(current.y() - target.y()) > 1;
}

bool MeetingPromptPlacement::needsResize(QSize current, QSize target) {
    return std::abs(current.width() - target.width()) > 1 || std::abs(current.height() - target.height()) > 1;
}

QScreen* MeetingPromptPlacement::screen(QScreen* windowScreen, QScreen* primaryScreen,
                                        const QList<QScreen*>& screens) {
    if (windowScreen != nullptr) {
        return windowScreen;
    }
    if (primaryScreen != nullptr) {
        return primaryScreen;
    }
    // first() must not be called on an empty list, hence the check.
    return screens.isEmpty() ? nullptr : screens.first();
}

} // namespace corvel
