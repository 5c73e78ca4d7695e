#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace corvel {

// Where the tray's panel opens: under (or over) the tray icon when the desktop says where the icon
// is (an embedded icon does), else at the pointer, which is where the user clicked. Always wholly on
// the screen's available area. Pure.
namespace TrayPanelPlacement {

QPoint position(const QRect& iconGeometry, const QPoint& pointer, const QSize& panel, const QRect& screen);

} // namespace TrayPanelPlacement
} // namespace corvel
