#pragma once

#include "standin/StandInUploadBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace corvel::standin {

// The in-memory state behind the stand-in's endpoints, in the service's own wire shapes. Tests
// change it directly to set up a case; the endpoints read and update it.
struct StandInData {
    struct Account {
        QString userID;
        QString email;
        QString password;
        bool emailVerified = true;
        QString createdAt;
        QJsonObject organization;
        QJsonObject entitlement;
    };

    struct Upload {
        QString recordingID;
        QString clientID;
        qint64 sizeBytes = 0;
        QString sha256;
        // The bytes taken so far, in a temporary file that goes with the last copy of the upload;
        // shared by the copies of one upload (a repeat claim continues with them).
        std::shared_ptr<StandInUploadBytes> bytes = std::make_shared<StandInUploadBytes>();
        bool completed = false;
        // The byte range (first, last) of every chunk taken, in order.
        QList<QPair<qint64, qint64>> acceptedRanges;

        // The bytes taken so far, read back from their file.
        QByteArray received() const { return bytes->readAll(); }
        qint64 receivedBytes() const { return bytes->size(); }
        // The PCM bytes of the received WAV: everything after its data chunk header.
        qint64 pcmBytes() const;
    };

    // Where the stand-in listens; capability URLs and redirects point here.
    QUrl origin;
    QMap<QString, Account> accounts;           // by e-mail
    QMap<QString, QString> accessTokens;       // token -> e-mail
    QMap<QString, QString> refreshTokens;      // token -> e-mail
    QMap<QString, QString> verificationTokens; // token -> e-mail
    // Told of each verification mail the service would send: the address and the link in it.
    std::function<void(const QString& email, const QUrl& link)> verificationMailed;
    double sessionLifetimeSeconds = 3600;
    int issuedSessions = 0;

    QList<QJsonObject> devices;
    QList<QJsonObject> connectors;
    QMap<QString, QList<QJsonObject>> destinations; // by connector id
    QMap<QString, QJsonObject> notes;               // full note objects by id
    QMap<QString, QByteArray> audio;                // note audio by note id
    QMap<QString, QByteArray> audioTypes;           // its Content-Type when not "audio/wav"
    QSet<QString> audioIgnoringRange;               // notes whose audio always comes whole, as a 200
    QMap<QString, QJsonObject> recordingStatuses;   // by lower-case client id
    // Provisional summaries by lower-case client id; a recording without one gets a fixed
    // "still being processed" answer.
    QMap<QString, QJsonObject> preSummaries;
    QMap<QString, Upload> uploads; // by recording id
    // Scripted statuses by lower-case client id: each status request takes the first, the last
    // repeats. Wins over `recordingStatuses`.
    QMap<QString, QList<QJsonObject>> statusScripts;
    // Asked after a chunk was taken; true drops the connection instead of answering.
    std::function<bool(const Upload&)> dropAfterAccepting;
    qint64 uploadChunkSize = 256 * 1024;
    // A completed upload's file is removed at once, its size and digest kept. Tests read the bytes
    // back and keep them; the corvel-standin program lets them go: a repair of an hour is hundreds
    // of megabytes, and pages the system hands out again cost far less than new ones.
    bool releaseCompletedUploads = false;
    QList<QJsonObject> workspaceChanges; // in the order they happened
    int syncGeneration = 0;
    QString assistantAnswer = QStringLiteral("The team agreed to ship the beta on Friday.");
    QMap<QString, QString> assistantAnswers; // by note id, for notes answered otherwise
    // How assistant answers are written: bytes per write and milliseconds between writes.
    int streamChunkBytes = 64;
    int streamIntervalMs = 0;

    static StandInData seeded();
    // A finished note made as the demo notes are, with a short transcript of speaker turns, a summary
    // and a second of audio; from now on its detail, transcript, summary and audio are served.
    // Returns the note as the detail route answers it.
    QJsonObject addFinishedNote(const QString& id, const QString& title, const QDateTime& startedAt,
                                double durationSeconds);
    // A WAV file of `pcm`: 24 kHz mono 16-bit, as recordings are streamed.
    static QByteArray wavOf(const QByteArray& pcm);
    // The full note `id` as GET notes/<id> answers it: one whose audio the stand-in holds names where
    // it streams (under `baseURL`), as the service names its own storage. None for an unknown note.
    std::optional<QJsonObject> servedNote(const QString& id, const QUrl& baseURL) const;
    void setOrigin(const QUrl& url) { origin = url; }

    // A new session for the account: {"session": {...}, "user": {...}}.
    QJsonObject issueSession(const QString& email);
    std::optional<QString> emailForAccessToken(const QString& token) const;
    QJsonObject userJson(const Account& account) const;
    static QJsonObject defaultEntitlement();
    static QString now();
    QString syncToken() const { return QStringLiteral("sync-%1").arg(syncGeneration); }
};

} // namespace corvel::standin
