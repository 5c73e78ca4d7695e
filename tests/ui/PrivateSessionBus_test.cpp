/*
 * Starts private D-Bus session buses and checks, as an ordinary client would, what can be reached
 * on them. A probe connection asks the bus which names it can start and sends Notify calls,
 * answered either by a server process the bus activates or by a FakeNotificationServer inside this
 * process. The keyring test works through a command line tool run with the private address in its
 * environment. The last test looks at the bus the whole program was started on, and skips when
 * there is none.
 */
#include "support/Coro.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/ProgramSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace corvel;
using test::FakeNotificationServer;
using test::PrivateSessionBus;

namespace {

// The bus tests do not depend on the platform: the offscreen run takes them.
bool busTestsRunElsewhere() {
    // Only the xcb platform plugin makes the tests that ask this skip; under any other platform
    // name they run. The last test does not ask, since it depends on how the program was built.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A failed call becomes a list with one made-up entry, so a comparison with an exact list fails
// with readable text instead of showing an empty list.
QStringList activatableNames(QDBusConnection bus) {
    const QDBusReply<QStringList> names = bus.interface()->activatableServiceNames();
    return names.isValid() ? names.value() : QStringList{QStringLiteral("<no answer>")};
}

QDBusMessage notification(const QString& summary) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        FakeNotificationServer::serviceName, FakeNotificationServer::objectPath,
        FakeNotificationServer::interfaceName, QStringLiteral("Notify"));
    // The argument types have to match the method's D-Bus signature, which is why the id is
    // written as an unsigned 0U and the empty lists are typed. An id of 0 replaces no earlier
    // notification, and -1 leaves the expiry time to the server.
    call << QStringLiteral("Corvel") << 0U << QString() << summary << QString() << QStringList()
         << QVariantMap() << -1;
    return call;
}

// Blocks this thread until the reply or an error arrives, so it suits a server in another process.
// A server living on this thread could not answer meanwhile and needs asyncCall.
QDBusMessage sendNotification(QDBusConnection bus, const QString& summary) {
    return bus.call(notification(summary));
}

// Whether `pid` runs (a zombie no longer does: its parent may be gone and nobody reaps it here).
bool processRuns(uint pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The kernel removes the folder once a process has been reaped, so a file that cannot be
    // opened counts as not running.
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // search runs from the end. In "412 (a b) S 1" the last parenthesis is at index 8 and the
    // state letter at index 10. A line too short to hold one counts as dead.
    const qsizetype end = line.lastIndexOf(')');
    const char state = end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 'X';
    return state != 'Z' && state != 'X';
}

// `command` with the bus as its session bus; its standard output.
QString onBus(const PrivateSessionBus& bus, const QStringList& command, const QByteArray& input = {}) {
    QProcess process;
    // Works on a copy of the environment, so the child alone gets the private address and this
    // program keeps its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    process.write(input);
    // A command that reads its input to the end would otherwise wait for more until the timeout
    // below.
    process.closeWriteChannel();
    // After 30 seconds the command is killed and waited for, so that the process object is not
    // destroyed while its child still runs. The caller then gets whatever was printed up to that
    // point.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// A notification probe sees no server and none the bus could start, until a service file names one;
// then the bus starts this test program as the server on request, and ends it with the bus.
TEST(PrivateSessionBusTest, StartsANotificationServerOnlyOnceAServiceFileNamesIt) {
    if (busTestsRunElsewhere()) {
        GTEST_SKIP() << "runs offscreen";
    }
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    QDBusConnection probe = bus.connection(QStringLiteral("notification-probe"));
    ASSERT_TRUE(probe.isConnected());
    EXPECT_FALSE(activatableNames(probe).contains(FakeNotificationServer::serviceName));
    EXPECT_FALSE(probe.interface()->startService(FakeNotificationServer::serviceName).isValid());
    EXPECT_EQ(sendNotification(probe, QStringLiteral("nobody")).type(), QDBusMessage::ErrorMessage);

    ASSERT_TRUE(bus.addActivatableService(FakeNotificationServer::serviceName,
                                          PrivateSessionBus::notificationServerCommand()));
    EXPECT_TRUE(activatableNames(probe).contains(FakeNotificationServer::serviceName));
    // Being listed as activatable does not mean running: the name has no owner until something
    // asks the bus to start it.
    EXPECT_FALSE(probe.interface()->isServiceRegistered(FakeNotificationServer::serviceName));
    ASSERT_TRUE(probe.interface()->startService(FakeNotificationServer::serviceName).isValid())
        << bus.daemonLog().toStdString();
    EXPECT_TRUE(probe.interface()->isServiceRegistered(FakeNotificationServer::serviceName));
    const QDBusMessage reply = sendNotification(probe, QStringLiteral("hello"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString() << "\n"
                                                        << bus.daemonLog().toStdString();
    // The id is 1 because this is the first notification the newly started server takes; the
    // earlier "nobody" call ended in an error.
    EXPECT_EQ(reply.arguments().value(0).toUInt(), 1U);

    // The process id must be asked for while the bus is up, because the probe has nobody to ask
    // after stop().
    const uint server = probe.interface()->servicePid(FakeNotificationServer::serviceName);
    ASSERT_GT(server, 0U);
    // The exe link names the binary a process really runs, so this shows that the server is this
    // test program. The path on the right is made canonical because the link holds a resolved one.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(server)).symLinkTarget(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    bus.stop();
    // The server ends on its own some time after its bus has gone, so this polls up to 300 times
    // at 100 milliseconds, 30 seconds in all, and leaves as soon as the process is gone.
    for (int i = 0; i < 300 && processRuns(server); ++i) {
        QThread::msleep(100);
    }
    EXPECT_FALSE(processRuns(server)) << "the activated server outlived its bus";
}

TEST(PrivateSessionBusTest, ActivatesFromAGivenServicesFolderAndHostsServersByAddress) {
    if (busTestsRunElsewhere()) {
        GTEST_SKIP() << "runs offscreen";
    }
    // Declared before the bus, so it is destroyed after it and the folder exists for as long as
    // the bus may read it.
    QTemporaryDir services;
    QFile file(QDir(services.path()).filePath(QStringLiteral("com.example.Given.service")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The command does not matter, as the test asks only whether the name is listed and does not
    // start it.
    file.write("[D-BUS Service]\nName=com.example.Given\nExec=/bin/false\n");
    // Closing writes the buffered text to disk, which must happen before the bus starts and reads
    // the folder.
    file.close();
    PrivateSessionBus bus(services.path());
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    EXPECT_EQ(bus.servicesFolder(), services.path());
    QDBusConnection probe = bus.connection(QStringLiteral("given-folder-probe"));
    EXPECT_TRUE(activatableNames(probe).contains(QStringLiteral("com.example.Given")));

    // An in-process server on the private bus records what a client on it sends.
    FakeNotificationServer server(QStringLiteral("private-bus-notifications"), bus.address());
    ASSERT_TRUE(server.start());
    // It answers from this thread's event loop, so the call must not block it.
    QDBusPendingCall call = probe.asyncCall(notification(QStringLiteral("in process")));
    // Runs the event loop while waiting, which lets the server receive the call and the probe
    // receive its reply.
    ASSERT_TRUE(test::spinUntil([&] { return call.isFinished(); }));
    ASSERT_FALSE(call.isError()) << call.error().message().toStdString();
    ASSERT_EQ(server.notifyCalls.size(), 1);
    EXPECT_EQ(server.notifyCalls[0].summary, QStringLiteral("in process"));
}

TEST(PrivateSessionBusTest, UnlocksAKeyringOfItsOwn) {
    if (busTestsRunElsewhere()) {
        GTEST_SKIP() << "runs offscreen";
    }
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.unlockKeyring()) << bus.daemonLog().toStdString();
    // Storing and looking up share these attributes, so the lookup asks for exactly the item
    // stored before it. They go last in both command lines.
    const QStringList item{QStringLiteral("service"), QStringLiteral("com.corvel.test"),
                           QStringLiteral("account"), QStringLiteral("private-bus")};
    onBus(
        bus,
        QStringList{QStringLiteral("secret-tool"), QStringLiteral("store"), QStringLiteral("--label=test")} +
            item,
        "kept on the private bus");
    // The secret was passed in without a line break, so the output has to match it to the last
    // character.
    EXPECT_EQ(onBus(bus, QStringList{QStringLiteral("secret-tool"), QStringLiteral("lookup")} + item),
              QStringLiteral("kept on the private bus"))
        << bus.daemonLog().toStdString();
}

// A program built with OWN_BUS runs on a bus of its own, with the keyring there.
TEST(PrivateSessionBusTest, AProgramWithItsOwnBusHasItAsItsSessionBus) {
    const PrivateSessionBus* bus = test::ProgramSessionBus::bus();
    if (bus == nullptr) {
        GTEST_SKIP() << "this program runs on the shared session bus";
    }
    EXPECT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    QDBusConnectionInterface* session = QDBusConnection::sessionBus().interface();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")));
    // Compares the whole list, so any other service that the bus could start by itself would fail
    // the test.
    EXPECT_EQ(activatableNames(QDBusConnection::sessionBus()),
              QStringList{QStringLiteral("org.freedesktop.DBus")});
    // With NOTIFICATION_SERVER the double answers there for the whole run; without, nobody does.
    FakeNotificationServer* notifications = test::ProgramSessionBus::notificationServer();
    EXPECT_EQ(session->isServiceRegistered(FakeNotificationServer::serviceName).value(),
              notifications != nullptr);
    if (notifications != nullptr) {
        // The server lives for the whole run and may already hold calls from other tests, so the
        // count is taken relative to this one: 2 before must become 3.
        const qsizetype before = notifications->notifyCalls.size();
        QDBusPendingCall call =
            QDBusConnection::sessionBus().asyncCall(notification(QStringLiteral("program")));
        ASSERT_TRUE(test::spinUntil([&] { return call.isFinished(); }));
        ASSERT_EQ(notifications->notifyCalls.size(), before + 1);
        EXPECT_EQ(notifications->notifyCalls.last().summary, QStringLiteral("program"));
    }
}
