#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace corvel {

// The app's link to three moments of the process: the end of launching, URLs handed to it (by a
// second launch, typically the browser's sign-in callback) and a request to reopen (a second launch
// without URLs). It brings up the main window through the initial-window route the shell installs,
// and gives URLs to the URL-callback router. Main thread only.
class CorvelAppDelegate final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Set by the shell, its only writer; replaced, never stacked.
    std::function<void()> routeToInitialWindow;
    // Brings the application in front of the user; set by the shell.
    std::function<void()> activateApplication;

    // Calls the route on a later turn of the event loop, never inside this call.
    void applicationDidFinishLaunching();
    // Delivers each URL in order; the application comes forward once for every URL taken.
    void openURLs(const QList<QUrl>& urls);
    // With no visible window, the route runs on a later turn; otherwise the application comes
    // forward. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

private:
    void routeLater();
};

} // namespace corvel
