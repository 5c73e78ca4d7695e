/*
 * Starts a dbus-daemon child process, learns the address it prints and hands out named connections
 * to it. If the daemon does not start or prints nothing in time, the address stays empty, which is
 * how isRunning() reports failure.
 */
#include "account/PrivateSessionBus.h"

namespace corvel::test {

PrivateSessionBus::PrivateSessionBus()
    : daemon_(std::make_unique<QProcess>()) {
    daemon_->setProgram(QStringLiteral("dbus-daemon"));
    daemon_->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--address=unix:tmpdir=/tmp"),
                           QStringLiteral("--print-address=1")});
    daemon_->start();
    if (!daemon_->waitForStarted(10000))
        return;
    while (!daemon_->canReadLine() && daemon_->waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    for (const QString& name : connectionNames_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(5000)) {
            daemon_->kill();
            daemon_->waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
    // Names are kept because Qt holds a connection under its name until disconnectFromBus; the
    // destructor drops them before it stops the daemon.
    connectionNames_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace corvel::test
