// corvel-fake-tray-watcher: the desktop panel's tray host as a program of its own, for driving the app
// from outside. It owns org.kde.StatusNotifierWatcher on the session bus until it is stopped; the
// items that register are read from its RegisteredStatusNotifierItems property and clicked by calling
// their own Activate.
#include "support/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    corvel::test::FakeStatusNotifierWatcher watcher(QStringLiteral("fake-tray-watcher"));
    if (!watcher.start()) {
        std::fprintf(stderr, "corvel-fake-tray-watcher: the watcher's name is taken or no session bus\n");
        return 1;
    }
    std::printf("corvel-fake-tray-watcher: ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
