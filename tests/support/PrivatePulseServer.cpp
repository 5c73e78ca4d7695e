/*
 * Runs a separate pulseaudio daemon as a child process and points this process at it through
 * PULSE_SERVER from construction to destruction, even while no daemon runs. The socket path lies
 * in a folder that lives as long as the object, so clients find a restarted daemon at the same
 * address. start() first ends an earlier daemon, launches one with runtime, config and state
 * folders of its own, then polls it with pactl until it answers.
 */
#include "support/PrivatePulseServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace corvel::test {

// Changes the environment of the whole process, so two of these alive at once must be destroyed in
// reverse order for the old value to come back.
PrivatePulseServer::PrivatePulseServer()
    : savedServer_(qgetenv("PULSE_SERVER")) {
    qputenv("PULSE_SERVER", address().toUtf8());
}

PrivatePulseServer::~PrivatePulseServer() {
    stop();
    if (savedServer_.isEmpty()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", savedServer_);
    }
}

qint64 PrivatePulseServer::processId() const {
    return daemon_ ? daemon_->processId() : 0;
}

QString PrivatePulseServer::address() const {
    return QStringLiteral("unix:") + folder_.filePath(QStringLiteral("native"));
}

bool PrivatePulseServer::start(const QStringList& modules, const QString& defaultSource,
                               const QString& defaultSink) {
    stop();
    daemon_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PULSE_SERVER"));
    // Off the shared session bus, where the shared daemon holds the server's bus name.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch(QStringLiteral("config")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), scratch(QStringLiteral("state")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QString());
    daemon_->setProcessEnvironment(environment);
    // A test program that dies without unwinding (a sanitizer report, a kill on timeout) takes its
    // daemon with it instead of leaving one running for every failed run.
    daemon_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Standard output is truncated at each start, while the error log grows over restarts, so
    // daemonLog() covers earlier runs too.
    daemon_->setStandardOutputFile(folder_.filePath(QStringLiteral("pulse.out")));
    daemon_->setStandardErrorFile(folder_.filePath(QStringLiteral("pulse.err")), QIODevice::Append);
    // With -n the default startup script is not loaded, so the server has just the socket module
    // and those asked for; an idle time of -1 keeps it up without clients.
    QStringList arguments{QStringLiteral("--daemonize=no"),
                          QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--system=false"),
                          QStringLiteral("-n"),
                          QStringLiteral("--disallow-exit"),
                          QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                              folder_.filePath(QStringLiteral("native"))};
    for (const QString& module : modules) {
        arguments.append(QStringLiteral("--load=") + module);
    }
    daemon_->start(QStringLiteral("pulseaudio"), arguments);
    if (!daemon_->waitForStarted(20000)) {
        return false;
    }
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Setting a default doubles as the check that the server answers. With only `defaultSink`
        // given, the source part is true at once, set-default-sink must succeed and info is not
        // asked.
        const bool answers =
            (defaultSource.isEmpty() || pactl({QStringLiteral("set-default-source"), defaultSource})) &&
            (defaultSink.isEmpty() || pactl({QStringLiteral("set-default-sink"), defaultSink})) &&
            ((!defaultSource.isEmpty() || !defaultSink.isEmpty()) || pactl({QStringLiteral("info")}));
        if (answers) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// A daemon frozen with SIGSTOP does not act on SIGTERM, so after 20 seconds SIGKILL ends it. Does
// nothing when there is no daemon.
void PrivatePulseServer::stop() {
    if (daemon_ && daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(20000)) {
            daemon_->kill();
            daemon_->waitForFinished(20000);
        }
    }
    daemon_.reset();
}

QString PrivatePulseServer::daemonLog() const {
    QFile file(folder_.filePath(QStringLiteral("pulse.err")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// False also when pactl cannot be started or takes more than 20 seconds.
bool PrivatePulseServer::pactl(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), address()} + arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString PrivatePulseServer::scratch(const QString& name) const {
    const QString path = folder_.filePath(name);
    QDir().mkpath(path);
    // Owner only, as a folder used for XDG_RUNTIME_DIR has to be.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace corvel::test
