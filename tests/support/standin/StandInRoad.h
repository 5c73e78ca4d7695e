#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace corvel::standin {

class StandInRealtimeRoute;
class StandInService;
class StandInWorkspace;
struct StandInData;

// One recording's way through the stand-in, kept per account and in memory: the realtime route
// remembers what each client id streamed (at the byte offsets the client names on resume) and
// answers it with scripted tokens, one phrase per second of audio; the recording-status route reports
// the recording pending while it streams, ready once the stream finished, or processing with partial
// coverage and a repair offer when its stream was cut; a finished recording gets a note with the
// transcript of the scripted phrases, speaker turns, a title and a summary, which the notes route
// serves and the account's workspace pull carries; the audio route serves the recording as a WAV and
// the assistant route answers about the note and keeps its conversation, as for any note the service
// holds. A repair upload of a cut recording completes it
// the same way.
//
// Installs over the service's own routes; the service, the route and the workspace must outlive it.
class StandInRoad : public QObject {
    Q_OBJECT

public:
    struct Phrase {
        QString text;
        QString speaker;
    };

    struct Recording {
        QString clientID;
        // The PCM the service holds, byte for byte as streamed or uploaded.
        QByteArray audio;
        bool finished = false;
        // A stream ended without "finish" and no other is running.
        bool cut = false;
        int phrasesSent = 0;
        int connections = 0;
        std::optional<QString> jobID;
        std::optional<QString> noteID;
    };

    static constexpr qint64 kBytesPerSecond = 48000;

    StandInRoad(StandInService& service, StandInRealtimeRoute& route, StandInWorkspace& workspace);
    ~StandInRoad() override;

    static QList<Phrase> defaultScript();
    QList<Phrase> script = defaultScript();
    QString noteTitle = QStringLiteral("Quarterly road planning");
    // Each decision links to the moment of the transcript that says it (one phrase a second).
    QString noteSummary = QStringLiteral("## Decisions\n"
                                         "- The roadmap slips a week [0:01](corvel://transcript?t=1)\n"
                                         "- Launch stays on Friday [0:03](corvel://transcript?t=3)");

    // What the assistant answers about the note, word by word.
    QString noteAnswer =
        QStringLiteral("Nuvra found that the roadmap slips a week and launch stays on Friday.");

    // The live connection that carries byte `atBytes` of a recording is dropped, and every new
    // connection in the `refuseMs` after is dropped as soon as it opens.
    void dropStream(qint64 atBytes, int refuseMs);
    int refusedConnections() const { return refused_; }

    // A recording of an account (by user id and client id in any case), or nothing.
    std::optional<Recording> recording(const QString& userID, const QString& clientID) const;
    // The note of a finished recording as the notes route serves it.
    std::optional<QJsonObject> note(const QString& userID, const QString& noteID) const;
    // The turns the note of `audioBytes` of audio carries.
    QJsonArray speakerTurns(qint64 audioBytes) const;

private:
    struct Stream {
        QString userID;
        QString clientID;
        qint64 offset = 0;
        bool live = true;
    };

    void onAccepted(int index);
    void onControlFrame(int index, const QJsonObject& frame);
    void onAudio(int index, const QByteArray& bytes);
    void onEnded(int index);
    void sendPhrases(int index, Recording& recording);
    QJsonObject complete(const QString& userID, Recording& recording);
    QJsonObject status(const Recording& recording) const;
    std::optional<QString> userIDForToken(const QString& token) const;
    Recording* find(const QString& userID, const QString& clientID);

    StandInService& service_;
    StandInRealtimeRoute& route_;
    StandInWorkspace& workspace_;
    StandInData& data_;
    QMap<int, Stream> streams_;
    QMap<QString, QMap<QString, Recording>> recordings_; // by user id, then lower-case client id
    QMap<QString, QMap<QString, QJsonObject>> notes_;    // by user id, then note id
    std::optional<qint64> dropAt_;
    int refuseMs_ = 0;
    std::optional<QDeadlineTimer> refuseUntil_;
    int refused_ = 0;
    int watched_ = 0; // connections whose sockets this object follows
};

} // namespace corvel::standin
