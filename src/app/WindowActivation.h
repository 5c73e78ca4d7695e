#pragma once

#include <QString>

class QWidget;

namespace corvel {

// Brings `window` in front of the user: out of the minimised state, shown, raised and given the
// keyboard focus. Used when a second launch or a forwarded URL asks for the running instance.
void bringToFront(QWidget& window);

// Keeps the activation token a later launch passed on, so that the next activation of a window hands
// it to the compositor, which on Wayland gives the focus only to a window that shows one. Qt's Wayland
// plugin takes XDG_ACTIVATION_TOKEN from the environment at a window's next activation and removes it
// there; on any other platform the token means nothing and is dropped, so that no program this one
// starts inherits it. True when kept.
bool acceptActivationToken(const QString& token, const QString& platformName);
bool acceptActivationToken(const QString& token);

} // namespace corvel
