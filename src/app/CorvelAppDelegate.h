#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace corvel {

// The app's link to three moments of the process: the end of launching, URLs handed to it (by a
// second launch, typically the browser's sign-in callback) and a request to reopen (a second launch
// without URLs). It brings up the main window through the initial-window route the shell installs,
// and gives URLs to the URL-callback router. Main thread only.
class CorvelAppDelegate final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Calls the route on a later turn of the event loop, never inside this call.
    void applicationDidFinishLaunching();
    // Delivers each URL in order; the application comes forward once for every URL taken.
    void openURLs(const QList<QUrl>& urls);
    // With no visible window, the route runs on a later turn; otherwise the application comes
    // forward. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

Q_SIGNALS:
    // The shell opens the window the app starts with.
    void initialWindowRouteRequested();
    // The shell brings the application in front of the user.
    void activationRequested();

private:
    void routeLater();
};

} // namespace corvel
