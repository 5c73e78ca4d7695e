/*
 * Keeps meeting rows in a map by id, so code that talks to PendingMeetingsTracking can run against
 * memory and a test can read the public containers afterwards. createMeeting adds a row and
 * selects it; the calls that fill in a row do nothing once it is gone. Nothing here locks, so
 * calls and reads belong on one thread.
 */
#pragma once

#include "recording/PendingMeetingsTracking.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingSession.h"
#include "transcription/SpeakerTurn.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel::test {

// The pending meetings as rows in memory, with what the view model did to them.
class FakePendingMeetings final : public PendingMeetingsTracking {
public:
    struct Row {
        QUuid id;
        QString state; // "recording" or "awaitingServerNote"
        QString transcript;
        QList<SpeakerTurn> speakerTurns;
        qint64 transcriptVersion = 0;
        std::optional<QDateTime> transcriptUpdatedAt;
        std::optional<QString> provisionalSummary;
    };

    QUuid createMeeting(const RecordingSession& session) override {
        // The id comes from the file name without its folder and last suffix: "/tmp/a.b.wav"
        // passes "a.b" on.
        const QUuid id = RecordingClientID::clientID(QFileInfo(session.finalAudioURL).completeBaseName());
        // An id already present gets a fresh row, its transcript gone and its version back at 0.
        rows.insert(id, Row{id, QStringLiteral("recording"), {}, {}, 0, {}, {}});
        selected = id;
        return id;
    }
    void removeMeeting(const QUuid& id) override {
        rows.remove(id);
        // Removing another meeting leaves the selection alone.
        if (selected == id) {
            selected.reset();
        }
    }
    // Only notes the request: the row stays until removeMeeting. Both lists grow together, so one
    // index serves both.
    void discardRecording(const QUuid& clientID, const std::optional<QString>& ownerID) override {
        discarded.append(clientID);
        discardOwners.append(ownerID);
    }
    void selectMeeting(const std::optional<QUuid>& id) override { selected = id; }
    bool containsMeeting(const QUuid& id) const override { return rows.contains(id); }
    void markAwaitingServerNote(const QUuid& id) override {
        if (rows.contains(id)) {
            rows[id].state = QStringLiteral("awaitingServerNote");
        }
    }
    void storeLiveTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                             const QUuid& id) override {
        // A blank transcript never wipes one already stored.
        if (!rows.contains(id) || transcript.trimmed().isEmpty()) {
            return;
        }
        Row& row = rows[id];
        // Unchanged content keeps its version and time: "hi" and then " hi " with the same turns
        // stays at version 1, "hi there" makes it 2.
        if (row.transcript == transcript.trimmed() && row.speakerTurns == speakerTurns) {
            return;
        }
        row.transcript = transcript.trimmed();
        row.speakerTurns = speakerTurns;
        ++row.transcriptVersion;
        row.transcriptUpdatedAt = QDateTime::currentDateTimeUtc();
    }
    std::optional<TranscriptStamp> transcriptStamp(const QUuid& id) const override {
        // Tells a missing row from one without a transcript yet, whose stamp is version 0 and no
        // time.
        if (!rows.contains(id)) {
            return std::nullopt;
        }
        return TranscriptStamp{rows[id].transcriptVersion, rows[id].transcriptUpdatedAt};
    }
    void storeProvisionalSummary(const std::optional<QString>& summary, const QUuid& id) override {
        // A missing or blank summary leaves the earlier one in place.
        if (rows.contains(id) && summary && !summary->trimmed().isEmpty()) {
            rows[id].provisionalSummary = summary->trimmed();
        }
    }
    QString formattedTime(const QDateTime& time) const override {
        return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    QMap<QUuid, Row> rows;
    // The client ids of discarded recordings, in order.
    QList<QUuid> discarded;
    // The owner each discard named, in the same order.
    QList<std::optional<QString>> discardOwners;
    std::optional<QUuid> selected;
};

} // namespace corvel::test
