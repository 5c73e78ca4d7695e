#include "platform/ServiceActivationBus.h"

#include "support/Coro.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <signal.h>

namespace corvel::test {
namespace {

bool writeFile(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

ServiceActivationBus::ServiceActivationBus(const QList<Service>& services)
    : daemon_(std::make_unique<QProcess>()) {
    if (!folder_.isValid()) {
        return;
    }
    const QString servicesFolder = folder_.filePath(QStringLiteral("services"));
    if (!QDir().mkpath(servicesFolder)) {
        return;
    }
    for (const Service& service : services) {
        const QString text = QStringLiteral("[D-BUS Service]\nName=") + service.name +
                             QStringLiteral("\nExec=") + service.exec + QStringLiteral("\n");
        if (!writeFile(servicesFolder + QLatin1Char('/') + service.name + QStringLiteral(".service"), text)) {
            return;
        }
    }
    // Only this folder: the machine's own activatable services stay out of the test.
    const QString config =
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:tmpdir=/tmp</listen>\n"
                       "  <servicedir>") +
        servicesFolder.toHtmlEscaped() +
        QStringLiteral("</servicedir>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n");
    const QString configPath = folder_.filePath(QStringLiteral("bus.conf"));
    if (!writeFile(configPath, config)) {
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kStartedByTestBus), QStringLiteral("1"));
    daemon_->setProcessEnvironment(environment);
    daemon_->setProgram(QStringLiteral("dbus-daemon"));
    daemon_->setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon_->start();
    if (!daemon_->waitForStarted(10000)) {
        return;
    }
    while (!daemon_->canReadLine() && daemon_->waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
}

ServiceActivationBus::~ServiceActivationBus() {
    for (const QString& name : connectionNames_) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(5000)) {
            daemon_->kill();
            daemon_->waitForFinished(5000);
        }
    }
}

QDBusConnection ServiceActivationBus::connect(const QString& name) {
    connectionNames_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

bool ServiceActivationBus::stopService(const QString& name) {
    QDBusConnection observer = connect(QStringLiteral("service-stopper"));
    const QDBusReply<uint> pid = observer.interface()->servicePid(name);
    if (!pid.isValid() || pid.value() == 0) {
        return !observer.interface()->isServiceRegistered(name).value();
    }
    ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
    return spinUntil([&observer, &name] { return !observer.interface()->isServiceRegistered(name).value(); });
}

} // namespace corvel::test
