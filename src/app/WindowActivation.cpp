#include "app/WindowActivation.h"

#include <QWidget>

namespace corvel {

void bringToFront(QWidget& window) {
    // show() and raise() leave a minimised window minimised; its state has to be cleared first.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace corvel
