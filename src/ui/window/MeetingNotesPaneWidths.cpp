/*
 * Computes pane widths and rectangles from the window width and the chosen widths, with no state.
 * The clamps bound a chosen width by fixed limits, the displayed widths narrow it further to what
 * the window can hold, and geometry() places the panes from left to right. The drag and step
 * functions give the next chosen width, already clamped.
 */
#include "ui/window/MeetingNotesPaneWidths.h"

#include <algorithm>

namespace corvel {

int MeetingNotesPaneWidths::clampedSidebar(int chosenWidth) {
    return std::clamp(chosenWidth, kSidebarMinimum, kSidebarMaximum);
}

int MeetingNotesPaneWidths::clampedAssistant(int chosenWidth) {
    return std::clamp(chosenWidth, kAssistantMinimum, kAssistantMaximum);
}

// A 1200 window with a 250 sidebar leaves 943; a 994 window would leave 737, so 787 is returned.
int MeetingNotesPaneWidths::detailRegion(int windowWidth, int chosenSidebarWidth) {
    return std::max(kDetailMinimum, windowWidth - clampedSidebar(chosenSidebarWidth) - kDivider);
}

int MeetingNotesPaneWidths::displayedAssistant(int windowWidth, int chosenSidebarWidth,
                                               int chosenAssistantWidth) {
    // With a 1100 window and a 250 sidebar the region is 843, which leaves 316 for the assistant,
    // so a chosen 370 shows as 316.
    const int region = detailRegion(windowWidth, chosenSidebarWidth);
    return std::min(clampedAssistant(chosenAssistantWidth),
                    std::max(kAssistantMinimum, region - kDivider - kNoteMinimum));
}

int MeetingNotesPaneWidths::displayedSidebar(int windowWidth, int chosenSidebarWidth) {
    // At 994 the limit is 200, so a chosen 250 shows as 200; from 1044 on it shows in full.
    return std::min(clampedSidebar(chosenSidebarWidth),
                    std::max(kSidebarMinimum, windowWidth - kDivider - kDetailMinimum));
}

MeetingNotesPaneWidths::Geometry MeetingNotesPaneWidths::geometry(int windowWidth, int height,
                                                                  int chosenSidebarWidth,
                                                                  int chosenAssistantWidth, bool sidebarShown,
                                                                  bool assistantShown) {
    Geometry geometry;
    int x = 0;
    if (sidebarShown) {
        const int sidebar = displayedSidebar(windowWidth, chosenSidebarWidth);
        geometry.sidebar = QRect(0, 0, sidebar, height);
        geometry.sidebarDivider = QRect(sidebar, 0, kDivider, height);
        x = sidebar + kDivider;
    }
    int detailWidth = std::max(0, windowWidth - x);
    if (assistantShown) {
        const int assistant = displayedAssistant(windowWidth, chosenSidebarWidth, chosenAssistantWidth);
        // In a 1200 window with 250 and 370 chosen, the detail starts at 257 and is 566 wide, the
        // divider is at 823 and the assistant at 830. In too narrow a window the detail shrinks to
        // 0 first.
        detailWidth = std::max(0, detailWidth - kDivider - assistant);
        geometry.assistantDivider = QRect(x + detailWidth, 0, kDivider, height);
        geometry.assistant = QRect(x + detailWidth + kDivider, 0, assistant, height);
    }
    geometry.detail = QRect(x, 0, detailWidth, height);
    return geometry;
}

int MeetingNotesPaneWidths::sidebarAfterDrag(int startWidth, int translation) {
    return clampedSidebar(startWidth + translation);
}

int MeetingNotesPaneWidths::assistantAfterDrag(int startWidth, int translation) {
    // Dragging left widens the panel on the right.
    return clampedAssistant(startWidth - translation);
}

int MeetingNotesPaneWidths::sidebarAfterStep(int displayedWidth, int direction) {
    // A step near a limit stops at it: 330 plus 20 gives 340.
    return clampedSidebar(clampedSidebar(displayedWidth) + direction * kAccessibilityStep);
}

int MeetingNotesPaneWidths::assistantAfterStep(int displayedWidth, int direction) {
    return clampedAssistant(displayedWidth + direction * kAccessibilityStep);
}

} // namespace corvel
