/*
 * Runs a dbus-daemon, and on request a gnome-keyring-daemon on it, as child processes of a test,
 * with configuration, socket and logs under one temporary folder. start() writes the
 * configuration, launches the daemon and takes the address it prints; the keyring and the named Qt
 * connections build on that address. Connections made through connection() are noted by name, so
 * that stop() can close them before it ends the keyring and then the daemon. The waits block the
 * calling thread and do not run an event loop.
 */
#include "support/PrivateSessionBus.h"

#include "support/ActivatedNotificationServer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace corvel::test {
namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr char kKeyringPassword[] = "test-keyring-password";

// Everything may own any name and talk to anyone: the bus is the test's alone.
QByteArray configuration(const QString& socket, const QString& servicesFolder) {
    // Both paths land inside XML text, so characters such as an ampersand are escaped. One arg
    // call fills in both, so a %2 inside the socket path stays as it is.
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <servicedir>%2</servicedir>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(socket.toHtmlEscaped(), servicesFolder.toHtmlEscaped())
        .toUtf8();
}

// A test program that dies without unwinding (a sanitizer report, a kill on timeout) takes the
// processes it started with it instead of leaving them running for every failed run.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Asks with SIGTERM first and uses SIGKILL only after 20 seconds without an exit. The pointer is
// null afterwards in every case, and a null one is accepted, so callers may end a process that
// never started.
void end(std::unique_ptr<QProcess>& process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(kStartTimeoutMs)) {
            process->kill();
            process->waitForFinished(kStartTimeoutMs);
        }
    }
    process.reset();
}

// The bus splits an Exec line into arguments the way a shell would.
QString quoted(const QString& argument) {
    // Backslashes go first, or those put before quotes would be doubled in turn. The argument a"b
    // becomes "a\"b".
    QString escaped = argument;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const QString& servicesFolder) {
    start(servicesFolder);
}

PrivateSessionBus::~PrivateSessionBus() {
    stop();
}

bool PrivateSessionBus::start(const QString& servicesFolder) {
    stop();
    // Worked out anew at each start: restarting without an argument returns to the bus's own
    // folder, where service files from an earlier run are still present.
    servicesFolder_ = servicesFolder.isEmpty() ? scratch(QStringLiteral("services")) : servicesFolder;
    const QString configurationFile = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(configurationFile);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(configuration(folder_.filePath(QStringLiteral("bus")), servicesFolder_)) < 0) {
        return false;
    }
    file.close();
    // A socket left by a daemon that did not end cleanly would keep the new one from listening.
    QFile::remove(folder_.filePath(QStringLiteral("bus")));

    daemon_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // What the bus starts finds the bus that started it as its session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + folder_.filePath(QStringLiteral("bus")));
    // If this program was itself started by a bus, these name that one, and services started here
    // would inherit them.
    environment.remove(QStringLiteral("DBUS_STARTER_ADDRESS"));
    environment.remove(QStringLiteral("DBUS_STARTER_BUS_TYPE"));
    daemon_->setProcessEnvironment(environment);
    daemon_->setChildProcessModifier(endWithParent);
    daemon_->setStandardErrorFile(folder_.filePath(QStringLiteral("dbus.log")), QIODevice::Append);
    // --nofork keeps the daemon the direct child, so its state, the signals sent by end() and the
    // parent-death signal all concern the daemon itself. --print-address=1 sends the address to
    // standard output, the one stream left unredirected.
    daemon_->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configurationFile, QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    daemon_->waitForStarted(kStartTimeoutMs);
    // Ends on a full line, on the daemon's exit or after 20 seconds; the 100 ms slices let the
    // other two conditions be looked at in between.
    while (!daemon_->canReadLine() && daemon_->state() == QProcess::Running && !deadline.hasExpired()) {
        daemon_->waitForReadyRead(100);
    }
    if (!daemon_->canReadLine()) {
        end(daemon_);
        return false;
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
    return true;
}

// Needs a running bus and replaces an earlier keyring. The order matters: the bus address goes
// into the environment, the password into standard input, and only then is the name
// org.freedesktop.secrets waited for.
bool PrivateSessionBus::unlockKeyring() {
    if (!isRunning()) {
        return false;
    }
    end(keyring_);
    keyring_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    // Its control socket and keyrings in folders of this bus, never the shared test keyring's.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch(QStringLiteral("cache")));
    environment.insert(QStringLiteral("HOME"), scratch(QStringLiteral("home")));
    environment.remove(QStringLiteral("DISPLAY"));
    keyring_->setProcessEnvironment(environment);
    keyring_->setChildProcessModifier(endWithParent);
    keyring_->setStandardOutputFile(folder_.filePath(QStringLiteral("keyring.log")), QIODevice::Append);
    keyring_->setStandardErrorFile(folder_.filePath(QStringLiteral("keyring.log")), QIODevice::Append);
    keyring_->start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring_->waitForStarted(kStartTimeoutMs)) {
        return false;
    }
    keyring_->write(kKeyringPassword);
    // Written only from the event loop or while waited for; nothing here spins the loop.
    keyring_->waitForBytesWritten(kStartTimeoutMs);
    // With --unlock the daemon reads its password up to the end of input, so the channel has to be
    // closed, and no newline is written because it would count as part of the password.
    keyring_->closeWriteChannel();
    return waitForName(QStringLiteral("org.freedesktop.secrets"), kStartTimeoutMs);
}

void PrivateSessionBus::stop() {
    // Connections and keyring are clients of the bus, so they go while it still runs.
    closeConnections();
    end(keyring_);
    end(daemon_);
    address_.clear();
}

bool PrivateSessionBus::isRunning() const {
    return daemon_ && daemon_->state() == QProcess::Running;
}

QString PrivateSessionBus::address() const {
    return address_;
}

QDBusConnection PrivateSessionBus::connection(const QString& name) {
    if (!connectionNames_.contains(name)) {
        connectionNames_.append(name);
    }
    // For a name already connected Qt returns that connection and ignores the address, so after a
    // restart a name reaches the new bus only because stop() has disconnected it.
    return QDBusConnection::connectToBus(address_, name);
}

void PrivateSessionBus::closeConnections() {
    for (const QString& name : std::as_const(connectionNames_)) {
        // Frees the name; the connection itself closes when the last QDBusConnection copy held
        // elsewhere is gone.
        QDBusConnection::disconnectFromBus(name);
    }
    connectionNames_.clear();
}

bool PrivateSessionBus::addActivatableService(const QString& serviceName, const QStringList& command) {
    QStringList exec;
    for (const QString& argument : command) {
        exec.append(quoted(argument));
    }
    QFile file(QDir(servicesFolder_).filePath(serviceName + QStringLiteral(".service")));
    const QByteArray content = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
                                   .arg(serviceName, exec.join(QLatin1Char(' ')))
                                   .toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return false;
    }
    file.close();
    // The daemon also watches the folder, but only a reload says when it has read the new file.
    const QDBusMessage reply =
        connection(QStringLiteral("corvel-private-bus-%1").arg(quintptr(this)))
            .call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    return reply.type() == QDBusMessage::ReplyMessage;
}

QStringList PrivateSessionBus::notificationServerCommand() {
    return {QCoreApplication::applicationFilePath(),
            QString::fromLatin1(ActivatedNotificationServer::kArgument)};
}

QString PrivateSessionBus::daemonLog() const {
    return readFile(folder_.filePath(QStringLiteral("dbus.log"))) +
           readFile(folder_.filePath(QStringLiteral("keyring.log")));
}

QString PrivateSessionBus::scratch(const QString& name) const {
    const QString path = folder_.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Polls every 50 ms until the name has an owner. Gives up early if the keyring process has ended,
// as it can no longer claim the name. A null interface() means the connection is not open and
// counts as not yet there.
bool PrivateSessionBus::waitForName(const QString& name, int timeoutMs) {
    QDBusConnection bus = connection(QStringLiteral("corvel-private-bus-%1").arg(quintptr(this)));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (bus.interface() != nullptr && bus.interface()->isServiceRegistered(name)) {
            return true;
        }
        if (keyring_ && keyring_->state() == QProcess::NotRunning) {
            return false;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace corvel::test
