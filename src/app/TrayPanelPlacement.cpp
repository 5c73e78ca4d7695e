#include "app/TrayPanelPlacement.h"

#include <algorithm>

namespace corvel::TrayPanelPlacement {

QPoint position(const QRect& iconGeometry, const QPoint& pointer, const QSize& panel, const QRect& screen) {
    QPoint anchor = pointer;
    int below = pointer.y();
    int above = pointer.y();
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        anchor = QPoint(iconGeometry.center().x(), iconGeometry.bottom() + 1);
        below = iconGeometry.bottom() + 1;
        above = iconGeometry.top();
    }
    int x = anchor.x() - panel.width() / 2;
    // Opens downwards from a panel at the top of the screen, upwards from one at the bottom.
    int y = below + panel.height() <= screen.bottom() + 1 ? below : above - panel.height();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - panel.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - panel.height()));
    return {x, y};
}

} // namespace corvel::TrayPanelPlacement
