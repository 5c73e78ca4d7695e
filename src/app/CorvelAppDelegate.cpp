#include "app/CorvelAppDelegate.h"

#include "account/URLCallbackRouter.h"

#include <QPointer>
#include <QTimer>

namespace corvel {

void CorvelAppDelegate::applicationDidFinishLaunching() {
    routeLater();
}

void CorvelAppDelegate::openURLs(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (URLCallbackRouter::shared().deliver(url) && activateApplication) {
            activateApplication();
        }
    }
}

bool CorvelAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) {
        routeLater();
    } else if (activateApplication) {
        // What the desktop does for a reopen elsewhere: the windows come to the front.
        activateApplication();
    }
    return true;
}

void CorvelAppDelegate::routeLater() {
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (CorvelAppDelegate* const delegate = self.data();
            delegate != nullptr && delegate->routeToInitialWindow) {
            delegate->routeToInitialWindow();
        }
    });
}

} // namespace corvel
