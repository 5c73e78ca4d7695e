// Runs the local stand-in of the Corvel service on loopback with its seeded data, so the app can
// be started against it: CORVEL_API_BASE_URL=http://127.0.0.1:<port>/v1 (the realtime socket is
// ws://127.0.0.1:<port>/v1/transcribe/realtime).
//
//   corvel-standin [--port N] [--stream-interval MS] [--stream-chunk BYTES] [--upload-chunk BYTES]
//                  [--road] [--notes N] [--sync-not-json MB]
//
// --road serves one recording's whole way as the road tests meet it: the realtime route keeps what
// each recording streamed and answers with scripted phrases (repeated, so a recording of any length
// keeps getting words), the status route follows the recording, and a finished one gets a note that
// the account's workspace pull carries.
//
// --notes N gives the demo account N notes in its workspace, as a heavy user's account holds them
// (for the app's start benchmarks: the first start caches them, later starts are warm).
//
// --sync-not-json MB answers every workspace pull with MB megabytes of text that is not JSON (a page
// a proxy might serve), so the app's syncs fail after reading all of it.
//
// The port may also come from CORVEL_STANDIN_PORT; 0 picks a free one.
//
// SIGUSR1 closes the port (the service goes off the network, open connections drop) and SIGUSR2
// opens the same port again; the accounts, notes and recordings it holds stay. Each change is printed
// ("corvel-standin: port closed", "corvel-standin: port reopened").
#include "standin/StandInRealtimeRoute.h"
#include "standin/StandInRoad.h"
#include "standin/StandInService.h"
#include "standin/StandInWorkspace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes the signal's number here; the event loop reads it.
int portSignalPipe[2] = {-1, -1};

void forwardPortSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(portSignalPipe[0], &byte, 1);
}

// Closes and reopens the service's port on SIGUSR1 and SIGUSR2.
void followPortSignals(corvel::standin::StandInService& service, QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, portSignalPipe) != 0) {
        return;
    }
    auto* const notifier = new QSocketNotifier(portSignalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &service, [&service] {
        char byte = 0;
        if (::read(portSignalPipe[1], &byte, 1) != 1) {
            return;
        }
        if (byte == SIGUSR1) {
            service.closePort();
            std::printf("corvel-standin: port closed\n");
        } else if (service.reopenPort()) {
            std::printf("corvel-standin: port reopened\n");
        } else {
            std::printf("corvel-standin: port %u cannot be opened again\n", service.port());
        }
        std::fflush(stdout);
    });
    struct sigaction action {};
    action.sa_handler = forwardPortSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvel-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the Corvel service"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."),
                                        QStringLiteral("port"));
    const QCommandLineOption intervalOption(QStringLiteral("stream-interval"),
                                            QStringLiteral("Milliseconds between assistant stream writes."),
                                            QStringLiteral("ms"), QStringLiteral("30"));
    const QCommandLineOption chunkOption(QStringLiteral("stream-chunk"),
                                         QStringLiteral("Bytes per assistant stream write."),
                                         QStringLiteral("bytes"), QStringLiteral("16"));
    const QCommandLineOption uploadChunkOption(QStringLiteral("upload-chunk"),
                                               QStringLiteral("Chunk size offered to recording uploads."),
                                               QStringLiteral("bytes"));
    const QCommandLineOption roadOption(QStringLiteral("road"),
                                        QStringLiteral("Serve the whole road of a recording: live phrases, "
                                                       "recording status, note and workspace."));
    const QCommandLineOption notesOption(QStringLiteral("notes"),
                                         QStringLiteral("Notes in the demo account's workspace."),
                                         QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption notJSONOption(
        QStringLiteral("sync-not-json"), QStringLiteral("Answer workspace pulls with this many MB of text."),
        QStringLiteral("MB"));
    parser.addOptions(
        {portOption, intervalOption, chunkOption, uploadChunkOption, roadOption, notesOption, notJSONOption});
    parser.process(app);

    QString portText = parser.value(portOption);
    if (portText.isEmpty()) {
        portText = qEnvironmentVariable("CORVEL_STANDIN_PORT", QStringLiteral("18080"));
    }
    bool portOk = false;
    const uint port = portText.toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "corvel-standin: not a port: %s\n", qPrintable(portText));
        return 2;
    }

    corvel::standin::StandInService service;
    service.data().streamIntervalMs = parser.value(intervalOption).toInt();
    service.data().streamChunkBytes = parser.value(chunkOption).toInt();
    service.data().releaseCompletedUploads = true;
    if (parser.isSet(uploadChunkOption)) {
        service.data().uploadChunkSize = parser.value(uploadChunkOption).toLongLong();
    }
    // Live transcription connects and finishes cleanly; without the road the stand-in writes no
    // transcript of its own.
    corvel::standin::StandInRealtimeRoute realtime(service);
    realtime.answerFinish = true;
    corvel::standin::StandInWorkspace workspace;
    std::unique_ptr<corvel::standin::StandInRoad> road;
    const int notes = parser.value(notesOption).toInt();
    if (parser.isSet(roadOption) || notes > 0) {
        workspace.install(service);
    }
    workspace.seedNotes(service, QStringLiteral("user-demo"), notes);
    if (parser.isSet(roadOption)) {
        road = std::make_unique<corvel::standin::StandInRoad>(service, realtime, workspace);
        // One phrase a second for three hours.
        const QList<corvel::standin::StandInRoad::Phrase> phrases = road->script;
        road->script.clear();
        while (road->script.size() < 3 * 3600) {
            road->script.append(phrases);
        }
    }
    if (parser.isSet(notJSONOption)) {
        const QByteArray line = "<p>The service is being updated; please come back later.</p>\n";
        const qsizetype size = parser.value(notJSONOption).toLongLong() * 1024 * 1024;
        QByteArray page;
        page.reserve(size + line.size());
        while (page.size() < size) {
            page += line;
        }
        service.scriptFault("GET", QStringLiteral("/v1/sync"),
                            corvel::standin::StandInFault::response(200, page, {}, "text/html"),
                            std::numeric_limits<int>::max());
    }
    // No mail leaves the stand-in: the link a new account would be sent is printed instead.
    service.data().verificationMailed = [](const QString& email, const QUrl& link) {
        std::printf("corvel-standin: verification link for %s: %s\n", qPrintable(email),
                    qPrintable(link.toString(QUrl::FullyEncoded)));
        std::fflush(stdout);
    };
    if (!service.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "corvel-standin: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    followPortSignals(service, app);
    std::printf("corvel-standin: serving %s (sign in as demo@corvel.test / corvel-demo)\n",
                qPrintable(service.baseURL().toString()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
