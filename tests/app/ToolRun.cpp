/*
 * Runs a command-line tool found on the search path and folds a timeout or a crash into exit code
 * -1, so that callers need only compare with 0.
 */
#include "ToolRun.h"

#include <QProcess>
#include <QStandardPaths>

namespace corvel::test {

std::optional<ToolRun> runTool(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    // Generous: validators and cmake share the machine with parallel builds.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return ToolRun{-1, QStringLiteral("%1 did not finish").arg(program)};
    }
    // QProcess gives no meaningful exit code after a crash, so a tool killed by a signal must not
    // be reported through exitCode().
    const int exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ToolRun{exitCode, QString::fromUtf8(process.readAll())};
}

} // namespace corvel::test
