/*
 * Starts a child process that records from a given source, so tests can watch real clients appear,
 * change and leave. The two factories prepare the command line and return an object that owns the
 * process, and the destructor ends it through quit(). A flag set by the helper factory decides how
 * that happens: the helper is told over its standard input, pacat gets a termination request.
 */
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvel::test {

// A real recording client of the test's sound server: a copy of pacat under another name, pacat
// itself, or the stream helper with chosen properties that corks, uncorks and quits on command.
class RecordingClient {
public:
    // pacat recording from `source`, run as `executable` (a copy of pacat when the name differs).
    static std::unique_ptr<RecordingClient> pacat(const QString& folder, const QString& name,
                                                  const QString& source,
                                                  const QStringList& extraArguments = {}) {
        QString program = QStringLiteral("/usr/bin/pacat");
        if (name != QLatin1String("pacat")) {
            program = folder + QLatin1Char('/') + name;
            // A copy is made once per folder and name, so a second client under the same name runs
            // the existing one.
            if (!QFile::exists(program)) {
                QFile::copy(QStringLiteral("/usr/bin/pacat"), program);
                QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            }
        }
        // The constructor is private, which std::make_unique could not reach.
        auto client = std::unique_ptr<RecordingClient>(new RecordingClient);
        // The recorded audio goes to the null device, otherwise it would pile up in QProcess's
        // output buffer.
        client->process_.setStandardOutputFile(QProcess::nullDevice());
        client->process_.start(program,
                               QStringList{QStringLiteral("--record"), QStringLiteral("-d"), source,
                                           QStringLiteral("--rate=24000"), QStringLiteral("--channels=1")} +
                                   extraArguments);
        client->process_.waitForStarted(20000);
        return client;
    }

    // The helper, with `properties` as "key=value" entries.
    static std::unique_ptr<RecordingClient> helper(const QString& source, const QStringList& properties) {
        QStringList arguments{QStringLiteral("--source"), source};
        for (const QString& property : properties) {
            arguments << QStringLiteral("--property") << property;
        }
        auto client = std::unique_ptr<RecordingClient>(new RecordingClient);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces any inherited ASAN_OPTIONS for the helper, so its exit is not judged by leak
        // detection.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        client->process_.setProcessEnvironment(environment);
        // The macro has to expand to a string literal, as QStringLiteral accepts nothing else.
        client->process_.start(QStringLiteral(CORVEL_INPUT_STREAM_HELPER), arguments);
        client->process_.waitForStarted(20000);
        client->isHelper_ = true;
        return client;
    }

    ~RecordingClient() { quit(); }
    RecordingClient(const RecordingClient&) = delete;
    RecordingClient& operator=(const RecordingClient&) = delete;

    // QProcess reports 0 when no process is running, so read the pid before quit().
    qint32 pid() const { return static_cast<qint32>(process_.processId()); }

    // Returns once the line is written, not once the stream has changed, so a test has to wait for
    // the effect itself.
    void cork() { command("cork\n"); }
    void uncork() { command("uncork\n"); }

    // Does nothing if the process has already ended, so an explicit call followed by the
    // destructor is fine. A process still alive after 20 s is killed.
    void quit() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        if (isHelper_) {
            command("quit\n");
            // Closing standard input after the command also gives the helper an end of file.
            process_.closeWriteChannel();
        } else {
            process_.terminate();
        }
        if (!process_.waitForFinished(20000)) {
            process_.kill();
            process_.waitForFinished(20000);
        }
    }

private:
    RecordingClient() = default;

    void command(const QByteArray& line) {
        process_.write(line);
        // Pushes the bytes out here, without needing a running event loop.
        process_.waitForBytesWritten(20000);
    }

    QProcess process_;
    bool isHelper_ = false;
};

} // namespace corvel::test
