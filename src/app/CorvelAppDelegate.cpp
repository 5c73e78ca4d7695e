#include "app/CorvelAppDelegate.h"

#include "account/URLCallbackRouter.h"

#include <QTimer>

namespace corvel {

void CorvelAppDelegate::applicationDidFinishLaunching() {
    routeLater();
}

void CorvelAppDelegate::openURLs(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (URLCallbackRouter::shared().deliver(url)) {
            Q_EMIT activationRequested();
        }
    }
}

bool CorvelAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) {
        routeLater();
    } else {
        // What the desktop does for a reopen elsewhere: the windows come to the front.
        Q_EMIT activationRequested();
    }
    return true;
}

void CorvelAppDelegate::routeLater() {
    QTimer::singleShot(0, this, [this] { Q_EMIT initialWindowRouteRequested(); });
}

} // namespace corvel
