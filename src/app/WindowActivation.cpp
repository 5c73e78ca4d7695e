#include "app/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

namespace corvel {

namespace {

constexpr char kActivationTokenVariable[] = "XDG_ACTIVATION_TOKEN";

} // namespace

void bringToFront(QWidget& window) {
    // show() and raise() leave a minimised window minimised; its state has to be cleared first.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

bool acceptActivationToken(const QString& token, const QString& platformName) {
    // "wayland", "wayland-egl" and the like.
    if (token.isEmpty() || !platformName.startsWith(QLatin1String("wayland"))) {
        return false;
    }
    return qputenv(kActivationTokenVariable, token.toUtf8());
}

bool acceptActivationToken(const QString& token) {
    return acceptActivationToken(token, QGuiApplication::platformName());
}

} // namespace corvel
