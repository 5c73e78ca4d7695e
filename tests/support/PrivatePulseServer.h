#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace corvel::test {

// A PulseAudio of the test's own, in a runtime folder of its own, that the test may stop and start
// again (a sound server restart) without touching the shared test daemon. While it lives, this
// process and the tools it starts reach it through PULSE_SERVER.
class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    QString address() const;

    // Starts the daemon with its native socket and `modules` (each a module name and its arguments,
    // as `load-module` takes them), makes `defaultSource` and `defaultSink` the defaults when given,
    // and waits (generously) until it answers.
    bool start(const QStringList& modules, const QString& defaultSource = {},
               const QString& defaultSink = {});
    // Ends the daemon the way a service manager restarting it would.
    void stop();

    // The daemon's process id (0 when not running), for a test that freezes it with SIGSTOP.
    qint64 processId() const;

    // What the daemon said, for a failure message.
    QString daemonLog() const;
    bool pactl(const QStringList& arguments) const;
    // A folder that lives as long as the server.
    QString scratch(const QString& name) const;

private:
    QTemporaryDir folder_;
    QByteArray savedServer_;
    std::unique_ptr<QProcess> daemon_;
};

} // namespace corvel::test
