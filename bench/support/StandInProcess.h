#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace corvel::bench {

// The stand-in service as a program of its own on a free loopback port, so that neither its work nor
// what it keeps counts in a measure. `program` is the corvel-standin the build made (the
// CORVEL_STANDIN_PROGRAM of the benchmark), `arguments` its options besides the port.
class StandInProcess {
public:
    StandInProcess(const QString& program, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        if (!process_.waitForStarted(20000)) {
            return;
        }
        QByteArray output;
        const QRegularExpression serving(QStringLiteral("serving (\\S+)"));
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(500);
            output += process_.readAllStandardOutput();
            const QRegularExpressionMatch match = serving.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                baseURL_ = QUrl(match.captured(1));
                return;
            }
        }
    }
    ~StandInProcess() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // The service's base address ("http://127.0.0.1:<port>/v1"); none when it did not start.
    std::optional<QUrl> baseURL() const { return baseURL_; }
    QUrl origin() const {
        QUrl origin = *baseURL_;
        origin.setPath(QString());
        return origin;
    }

private:
    QProcess process_;
    std::optional<QUrl> baseURL_;
};

} // namespace corvel::bench
