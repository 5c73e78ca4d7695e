#pragma once

#include "transcription/SpeakerTurn.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

struct RecordingSession;

// What the recording view model needs of the pending meetings, the rows of meetings being recorded or
// waiting for their server note. The model itself lives above the recording library; the composition
// root hands the view model an implementation. Main thread only.
class PendingMeetingsTracking {
public:
    // Where a meeting's live transcript stands.
    struct TranscriptStamp {
        qint64 transcriptVersion = 0;
        std::optional<QDateTime> transcriptUpdatedAt;
    };

    virtual ~PendingMeetingsTracking() = default;

    // Adds the row of a new recording (first, selected, state recording; an existing row with the
    // same identifier is replaced) and returns its identifier, the recording's client identifier.
    virtual QUuid createMeeting(const RecordingSession& session) = 0;
    virtual void removeMeeting(const QUuid& id) = 0;
    // A recording under the minimum length was thrown away: the service's listing of it (its live
    // session may have made it known there) never brings it back as a row. `ownerID` is the account it
    // was recorded for, whose listing may name it; without one, it is left out only in this run.
    virtual void discardRecording(const QUuid& clientID, const std::optional<QString>& ownerID) = 0;
    // Nothing clears the selection.
    virtual void selectMeeting(const std::optional<QUuid>& id) = 0;
    virtual bool containsMeeting(const QUuid& id) const = 0;
    // The row enters awaitingServerNote with its waiting time stamped, and without error message,
    // failure recovery or no-speech mark. A missing row is left alone.
    virtual void markAwaitingServerNote(const QUuid& id) = 0;
    // A transcript that is empty after trimming is ignored; a changed one advances the version.
    virtual void storeLiveTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                                     const QUuid& id) = 0;
    virtual std::optional<TranscriptStamp> transcriptStamp(const QUuid& id) const = 0;
    // An absent or blank summary does nothing.
    virtual void storeProvisionalSummary(const std::optional<QString>& summary, const QUuid& id) = 0;
    // A start time as the rows' titles show it ("Meeting - " + this).
    virtual QString formattedTime(const QDateTime& time) const = 0;
};

} // namespace corvel
