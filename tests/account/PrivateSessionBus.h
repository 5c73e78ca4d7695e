#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>

namespace corvel::test {

// A D-Bus session daemon of the test's own, so that bus names the app claims for real never meet
// another test's. Stopped (by its pid) when the object goes.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A new connection with its own unique name; each connection looks like a separate process.
    QDBusConnection connect(const QString& name);

private:
    std::unique_ptr<QProcess> daemon_;
    QString address_;
    QStringList connectionNames_;
};

} // namespace corvel::test
