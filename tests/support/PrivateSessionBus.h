#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace corvel::test {

// A D-Bus session bus of the test's own (a dbus-daemon in a folder of its own), so that bus names the
// code under test claims for real meet no other test's, with nothing on it and nothing activatable but
// what the test puts there; on request gnome-keyring with its login collection unlocked, as the shared
// test services run it. It ends with this object, and with the test program should that die without
// unwinding.
//
// Code under test that takes a QDBusConnection gets one to this bus from connection(); a test that
// wants a notification server the bus can start calls addActivatableService(FakeNotificationServer's
// name, notificationServerCommand()). A test program built with the folder flag OWN_BUS has one such
// bus as its session bus for every test (ProgramSessionBus).
class PrivateSessionBus {
public:
    // Starts the daemon (see start()); isRunning() tells whether it did.
    explicit PrivateSessionBus(const QString& servicesFolder = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon afresh (stopping a running one) and waits until it listens. Its service files
    // (.service) are those of `servicesFolder` when given, otherwise of a folder of its own, empty until
    // addActivatableService writes there. It needs no application object, so a test main can start it
    // before anything reads DBUS_SESSION_BUS_ADDRESS. False, with daemonLog() saying why, when it does
    // not start.
    bool start(const QString& servicesFolder = {});
    // Starts gnome-keyring on the bus, unlocks its login collection with the shared services' password
    // and waits until the Secret Service answers there. Like addActivatableService, it asks the bus
    // through Qt D-Bus, so the application object must exist.
    bool unlockKeyring();
    // Closes the connections handed out, then ends the keyring and the daemon.
    void stop();
    bool isRunning() const;

    // The address the daemon listens on ("unix:path=...").
    QString address() const;
    // A connection of this process to the bus, named `name` (unique in the process). Closed by stop().
    QDBusConnection connection(const QString& name);
    // Closes the connections handed out.
    void closeConnections();

    QString servicesFolder() const { return servicesFolder_; }
    // Writes a service file that has the bus start `command` (a program and its arguments) when
    // `serviceName` is asked for, and has the bus read its service folder again.
    bool addActivatableService(const QString& serviceName, const QStringList& command);
    // This test program started as a desktop notification server (FakeNotificationServer) on the bus
    // that starts it, until that bus goes away. For addActivatableService.
    static QStringList notificationServerCommand();

    // What the daemon and the keyring said, for a failure message.
    QString daemonLog() const;
    // A folder that lives as long as the bus.
    QString scratch(const QString& name) const;

private:
    bool waitForName(const QString& name, int timeoutMs);

    QTemporaryDir folder_;
    QString servicesFolder_;
    QString address_;
    QStringList connectionNames_;
    std::unique_ptr<QProcess> daemon_;
    std::unique_ptr<QProcess> keyring_;
};

} // namespace corvel::test
