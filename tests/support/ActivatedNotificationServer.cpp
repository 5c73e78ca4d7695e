#include "support/ActivatedNotificationServer.h"

#include "support/FakeNotificationServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvel::test {

bool ActivatedNotificationServer::requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kArgument) == 0) {
            return true;
        }
    }
    return false;
}

int ActivatedNotificationServer::run(int argc, char** argv) {
    // The bus that starts a service names itself in DBUS_STARTER_ADDRESS.
    const QString address = qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS")
                                ? qEnvironmentVariable("DBUS_STARTER_ADDRESS")
                                : qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);
    FakeNotificationServer server(QStringLiteral("activated-notification-server"), address);
    if (!server.start()) {
        std::fputs("the activated notification server could not take its name\n", stderr);
        return EXIT_FAILURE;
    }
    // Its parent is one the bus forks to start it and may be gone already: the bus itself is what
    // it lives by.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&server] {
        if (!server.isConnected()) {
            QCoreApplication::quit();
        }
    });
    watch.start(100);
    return QCoreApplication::exec();
}

} // namespace corvel::test
