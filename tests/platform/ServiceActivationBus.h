#pragma once

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace corvel::test {

// A D-Bus session daemon of the test's own whose only activatable services are the ones given: a
// folder of service files as a desktop installs them, so the bus starts a service on demand the way
// a session bus starts a notification server. Stopped (by its pid) when the object goes; the
// services it started leave with their bus.
class ServiceActivationBus {
public:
    // A bus name the bus can start, and the command line that starts it.
    struct Service {
        QString name;
        QString exec;
    };

    // Set in the environment of every service the bus starts.
    static constexpr char kStartedByTestBus[] = "CORVEL_TEST_STARTED_BY_BUS";

    explicit ServiceActivationBus(const QList<Service>& services = {});
    ~ServiceActivationBus();
    ServiceActivationBus(const ServiceActivationBus&) = delete;
    ServiceActivationBus& operator=(const ServiceActivationBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A new connection with its own unique name; each connection looks like a separate process.
    QDBusConnection connect(const QString& name);
    // Ends the process that owns `name`, a service this bus started, while the bus still runs to
    // collect it; true once the name is free.
    bool stopService(const QString& name);

private:
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> daemon_;
    QString address_;
    QStringList connectionNames_;
};

} // namespace corvel::test
