// Runs the local stand-in of the Corvel service on loopback with its seeded data, so the app can
// be started against it: CORVEL_API_BASE_URL=http://127.0.0.1:<port>/v1 (the realtime socket is
// ws://127.0.0.1:<port>/v1/transcribe/realtime).
//
//   corvel-standin [--port N] [--stream-interval MS] [--stream-chunk BYTES] [--upload-chunk BYTES]
//                  [--road] [--notes N]
//
// --road serves one recording's whole way as the road tests meet it: the realtime route keeps what
// each recording streamed and answers with scripted phrases (repeated, so a recording of any length
// keeps getting words), the status route follows the recording, and a finished one gets a note that
// the account's workspace pull carries.
//
// --notes N gives the demo account N notes in its workspace, as a heavy user's account holds them
// (for the app's start benchmarks: the first start caches them, later starts are warm).
//
// The port may also come from CORVEL_STANDIN_PORT; 0 picks a free one.
#include "standin/StandInRealtimeRoute.h"
#include "standin/StandInRoad.h"
#include "standin/StandInService.h"
#include "standin/StandInWorkspace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>

#include <cstdio>
#include <memory>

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
    parser.addOptions({portOption, intervalOption, chunkOption, uploadChunkOption, roadOption, notesOption});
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
    const QDateTime firstNote(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    for (int index = 0; index < notes; ++index) {
        const QDateTime started = firstNote.addSecs(static_cast<qint64>(index) * 3600);
        workspace.editFromAnotherDevice(
            QStringLiteral("user-demo"), QStringLiteral("note"), QStringLiteral("note-%1").arg(index),
            QJsonObject{{QStringLiteral("title"), QStringLiteral("Meeting %1").arg(index)},
                        {QStringLiteral("started_at"), started.toString(Qt::ISODate)},
                        {QStringLiteral("duration_seconds"), 1800}},
            started.addSecs(1800));
    }
    if (parser.isSet(roadOption)) {
        road = std::make_unique<corvel::standin::StandInRoad>(service, realtime, workspace);
        // One phrase a second for three hours.
        const QList<corvel::standin::StandInRoad::Phrase> phrases = road->script;
        road->script.clear();
        while (road->script.size() < 3 * 3600) {
            road->script.append(phrases);
        }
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
    std::printf("corvel-standin: serving %s (sign in as demo@corvel.test / corvel-demo)\n",
                qPrintable(service.baseURL().toString()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
