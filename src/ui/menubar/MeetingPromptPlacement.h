#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace corvel {

// Where the meeting prompt window sits: its visible panel `screenPadding` inside the top-right corner
// of the screen's available area, the window's transparent margin (`visibleContentInset`) reaching
// past it. Coordinates have their origin at the top left, as Qt's do. Pure.
class MeetingPromptPlacement {
public:
    MeetingPromptPlacement() = delete;

    static QPoint origin(const QRect& availableGeometry, QSize windowSize, int screenPadding,
                         int visibleContentInset);
    // A window within 1 pixel of its place on both axes is left alone, so repeated placements settle.
    static bool needsMove(QPoint current, QPoint target);
    // Same rule for the size.
    static bool needsResize(QSize current, QSize target);
    // The window's own screen, else the primary screen, else the first screen; none without screens.
    static QScreen* screen(QScreen* windowScreen, QScreen* primaryScreen, const QList<QScreen*>& screens);
};

} // namespace corvel
