#pragma once

class QWidget;

namespace corvel {

// Brings `window` in front of the user: out of the minimised state, shown, raised and given the
// keyboard focus. Used when a second launch or a forwarded URL asks for the running instance.
void bringToFront(QWidget& window);

} // namespace corvel
