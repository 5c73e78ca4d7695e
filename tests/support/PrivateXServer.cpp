/*
 * Runs one Xvfb child process and learns which display it took. start() launches it and polls its
 * standard output until the number has arrived as a full line; log() drains its standard error.
 * The destructor stops the child, also after a start() that gave up waiting.
 */
#include "support/PrivateXServer.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

namespace corvel::test {

PrivateXServer::~PrivateXServer() {
    if (server_ && server_->state() != QProcess::NotRunning) {
        server_->terminate();
        if (!server_->waitForFinished(5000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
    }
}

bool PrivateXServer::start() {
    server_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    server_->setProcessEnvironment(environment);
    // Runs in the child before Xvfb is executed. Linux sends this signal when the thread that
    // forked ends, so call start() on a thread that lives as long as the server is needed.
    server_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -displayfd writes the display number the server chose to standard output once it accepts
    // connections, so no number is guessed and none is shared with another program.
    server_->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
    if (!server_->waitForStarted(10000)) {
        return false;
    }
    const QDeadlineTimer deadline(30000);
    // Collects output across reads: "9" followed by "9\n" gives ":99", where the first piece alone
    // would name another display.
    QByteArray number;
    while (!deadline.hasExpired() && server_->state() == QProcess::Running) {
        server_->waitForReadyRead(100);
        number += server_->readAllStandardOutput();
        if (number.contains('\n')) {
            display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
            return true;
        }
    }
    return false;
}

QString PrivateXServer::log() const {
    return server_ ? QString::fromLocal8Bit(server_->readAllStandardError()) : QString();
}

} // namespace corvel::test
