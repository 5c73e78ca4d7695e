#include "platform/FreedesktopNotificationCenter.h"
#include "platform/ServiceActivationBus.h"
#include "support/Coro.h"
#include "support/FakeNotificationServer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::runSync;
using test::ServiceActivationBus;

const QString kActivatedServerTest = QStringLiteral("ActivatedNotificationServer.ServesUntilItsBusEnds");

// The notification server a test bus starts on demand: this program again, running only the test
// below, which claims the name on the bus that started it and serves until that bus goes.
TEST(ActivatedNotificationServer, ServesUntilItsBusEnds) {
    const QByteArray address = qgetenv("DBUS_STARTER_ADDRESS");
    if (!qEnvironmentVariableIsSet(ServiceActivationBus::kStartedByTestBus) || address.isEmpty()) {
        GTEST_SKIP() << "runs only as the notification server a test bus starts";
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    test::FakeNotificationServer server(QStringLiteral("activated-notification-server"));
    ASSERT_TRUE(server.start());
    const QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("activated-server-watch"));
    test::spinUntil([&bus] { return !bus.isConnected(); }, 120000);
}

enum class Installed { nothing, aServer, aServerThatFailsToStart };

struct ActivationCase {
    const char* name;
    Installed installed;
    bool running;
    NotificationAuthorization before;
    bool starts;
    bool ownedAfterStart;
};

QList<ServiceActivationBus::Service> servicesFor(Installed installed) {
    switch (installed) {
    case Installed::aServer:
        return {{FreedesktopNotificationCenter::serviceName, QCoreApplication::applicationFilePath() +
                                                                 QStringLiteral(" --gtest_filter=") +
                                                                 kActivatedServerTest}};
    case Installed::aServerThatFailsToStart:
        return {{FreedesktopNotificationCenter::serviceName, QStringLiteral("/bin/false")}};
    case Installed::nothing:
        break;
    }
    return {};
}

// Whether notifications can be shown is whether a server runs or the bus can start one; turning
// notifications on asks the bus to start it. Each case runs on a bus of its own whose only
// activatable services are the case's.
TEST(NotificationServerActivationTest, AuthorizationFollowsTheRunningAndTheInstalledServer) {
    const ActivationCase cases[] = {
        {"nothing installed or running", Installed::nothing, false, NotificationAuthorization::denied, false,
         false},
        {"installed, not running", Installed::aServer, false, NotificationAuthorization::authorized, true,
         true},
        {"installed, fails to start", Installed::aServerThatFailsToStart, false,
         NotificationAuthorization::authorized, false, false},
        {"running, not installed", Installed::nothing, true, NotificationAuthorization::authorized, true,
         true},
    };
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceActivationBus bus(servicesFor(c.installed));
        ASSERT_TRUE(bus.isRunning());
        QDBusConnection observer = bus.connect(QStringLiteral("observer"));
        QDBusConnection running = bus.connect(QStringLiteral("running-server"));
        if (c.running) {
            ASSERT_TRUE(running.registerService(FreedesktopNotificationCenter::serviceName));
        }
        const auto owned = [&observer] {
            return observer.interface()
                ->isServiceRegistered(FreedesktopNotificationCenter::serviceName)
                .value();
        };
        FreedesktopNotificationCenter center(bus.connect(QStringLiteral("app")), QStringLiteral("Corvel"),
                                             QStringLiteral("com.corvel.app"));

        EXPECT_EQ(runSync(center.authorizationStatus()), c.before);
        // Asking is no reason to start a server: only a notification or the user's request does.
        EXPECT_EQ(owned(), c.running);

        EXPECT_EQ(runSync(center.startServer(), 60000), c.starts);
        EXPECT_EQ(owned(), c.ownedAfterStart);
        EXPECT_EQ(runSync(center.authorizationStatus()), c.before);
        if (c.installed == Installed::aServer) {
            EXPECT_TRUE(bus.stopService(FreedesktopNotificationCenter::serviceName));
        }
    }
}

// A bus that has gone away answers nothing: nothing can be shown.
TEST(NotificationServerActivationTest, NoBusMeansDenied) {
    FreedesktopNotificationCenter center(QDBusConnection(QStringLiteral("no-such-connection")),
                                         QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
    EXPECT_EQ(runSync(center.authorizationStatus()), NotificationAuthorization::denied);
    EXPECT_FALSE(runSync(center.startServer()));
}

} // namespace
} // namespace corvel
