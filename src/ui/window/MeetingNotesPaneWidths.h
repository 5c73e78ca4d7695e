#pragma once

#include <QRect>

namespace corvel {

// The widths of the notes window's panes, in logical pixels, from the window's width and the two widths
// the user chose by dragging. The sidebar keeps its chosen width between 200 and 340, the detail
// column at least 787, and beside the assistant (260 to 380) the note keeps at least 520; the
// 7-pixel dividers sit between. 994 = 200 + 7 + 787 and 787 = 520 + 7 + 260. Pure.
struct MeetingNotesPaneWidths {
    static constexpr int kDivider = 7;
    static constexpr int kSidebarMinimum = 200;
    static constexpr int kSidebarMaximum = 340;
    static constexpr int kSidebarDefault = 250;
    static constexpr int kDetailMinimum = 787;
    static constexpr int kNoteMinimum = 520;
    static constexpr int kAssistantMinimum = 260;
    static constexpr int kAssistantMaximum = 380;
    static constexpr int kAssistantDefault = 370;
    static constexpr int kAccessibilityStep = 20;
    static constexpr int kWindowMinimumWidth = 994;
    static constexpr int kWindowMinimumHeight = 620;

    // Where each pane goes inside a content rectangle of width `width` (x from 0). Hidden panes have
    // empty rectangles.
    struct Geometry {
        QRect sidebar;
        QRect sidebarDivider;
        QRect detail; // the page: the whole detail column, less the assistant column when shown
        QRect assistantDivider;
        QRect assistant;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    static int clampedSidebar(int chosenWidth);
    static int clampedAssistant(int chosenWidth);
    // R: what is left of the window beside the chosen sidebar, never under 787. It subtracts the
    // sidebar whether or not it is shown, so collapsing it leaves the assistant's limit unchanged.
    static int detailRegion(int windowWidth, int chosenSidebarWidth);
    // A: the chosen assistant width, giving way so that the note keeps 520 beside it, never under 260.
    static int displayedAssistant(int windowWidth, int chosenSidebarWidth, int chosenAssistantWidth);
    // The sidebar as shown: its clamped width, narrowed (not under 200) where the window is too
    // narrow to give the detail column its 787 beside it.
    static int displayedSidebar(int windowWidth, int chosenSidebarWidth);
    static Geometry geometry(int windowWidth, int height, int chosenSidebarWidth, int chosenAssistantWidth,
                             bool sidebarShown, bool assistantShown);

    // A drag of a divider by `translation` (positive to the right) from the width it started at.
    static int sidebarAfterDrag(int startWidth, int translation);
    static int assistantAfterDrag(int startWidth, int translation);
    // One accessibility step (+1 wider, -1 narrower) from the width shown.
    static int sidebarAfterStep(int displayedWidth, int direction);
    static int assistantAfterStep(int displayedWidth, int direction);
};

} // namespace corvel
