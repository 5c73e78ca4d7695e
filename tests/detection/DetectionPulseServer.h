#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace corvel::test {

// A PulseAudio of the detection tests' own (native protocol, a null sink, a null source as the
// microphone) in a runtime folder of its own, so a test may kill and restart it without touching
// the shared test daemon. While it lives, this process and the clients it starts reach it through
// PULSE_SERVER.
class DetectionPulseServer {
public:
    static constexpr char kMicrophone[] = "detection_mic";
    static constexpr char kSinkMonitor[] = "detection_sink.monitor";

    DetectionPulseServer()
        : savedServer_(qgetenv("PULSE_SERVER")) {
        qputenv("PULSE_SERVER", address().toUtf8());
    }
    ~DetectionPulseServer() {
        stop();
        if (savedServer_.isEmpty()) {
            qunsetenv("PULSE_SERVER");
        } else {
            qputenv("PULSE_SERVER", savedServer_);
        }
    }
    DetectionPulseServer(const DetectionPulseServer&) = delete;
    DetectionPulseServer& operator=(const DetectionPulseServer&) = delete;

    QString address() const { return QStringLiteral("unix:") + folder_.filePath(QStringLiteral("native")); }

    // Starts the daemon and waits (generously) until it answers.
    bool start() {
        stop();
        daemon_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("PULSE_SERVER"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), subfolder(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), subfolder(QStringLiteral("config")));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), subfolder(QStringLiteral("state")));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QString());
        daemon_->setProcessEnvironment(environment);
        daemon_->setStandardOutputFile(folder_.filePath(QStringLiteral("pulse.out")));
        daemon_->setStandardErrorFile(folder_.filePath(QStringLiteral("pulse.err")), QIODevice::Append);
        daemon_->start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--system=false"), QStringLiteral("-n"), QStringLiteral("--disallow-exit"),
             QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                 folder_.filePath(QStringLiteral("native")),
             QStringLiteral("--load=module-null-sink sink_name=detection_sink rate=48000 channels=2"),
             QStringLiteral("--load=module-null-source source_name=detection_mic rate=48000")});
        if (!daemon_->waitForStarted(20000)) {
            return false;
        }
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (pactl({QStringLiteral("set-default-source"), QString::fromLatin1(kMicrophone)})) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    // Ends the daemon the way a service manager restarting it would.
    void stop() {
        if (daemon_ && daemon_->state() != QProcess::NotRunning) {
            daemon_->terminate();
            if (!daemon_->waitForFinished(20000)) {
                daemon_->kill();
                daemon_->waitForFinished(20000);
            }
        }
        daemon_.reset();
    }

    QString daemonLog() const {
        QFile file(folder_.filePath(QStringLiteral("pulse.err")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool pactl(const QStringList& arguments) const {
        QProcess process;
        process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), address()} + arguments);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // A scratch folder that lives as long as the server.
    QString scratch(const QString& name) const { return subfolder(name); }

private:
    QString subfolder(const QString& name) const {
        const QString path = folder_.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir folder_;
    QByteArray savedServer_;
    std::unique_ptr<QProcess> daemon_;
};

} // namespace corvel::test
