#pragma once

#include "api/RecordingUploadIntent.h"
#include "audio/AudioQuality.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace corvel {

struct RecordingSession;

// The on-disk record of a recording on this computer that has not yet become a settled note. It
// outlives the process: the next start finds an unfinished recording through it. This type owns
// the file format; every writer and reader of marker files goes through `encoded` and `decode`.
//
// The file is a UTF-8 JSON object, pretty-printed with the keys in ascending order and "/" written
// as "\/". Optional texts and the upload intent are omitted when absent; `startedAt` is written in
// UTC with whole seconds ("2026-01-01T09:00:00Z"), so a marker read back has lost its fraction of a
// second. A plain value; it may cross threads.
struct ActiveRecordingMarker {
    // The account under which the recording was made.
    std::optional<QString> ownerID;
    std::optional<QString> serverNoteID;
    std::optional<QString> repairJobID;
    qint64 repairAttempts = 0;
    std::optional<RecordingUploadIntent> repairUploadIntent;
    // The pending meeting's identifier, equal to the recording's client identifier; names the file.
    QUuid meetingID;
    // Absolute path of the recording's WAV file.
    QString audioPath;
    QDateTime startedAt;
    QString outputDeviceName;
    QString microphoneDeviceName;
    QString systemDeviceName;
    AudioQuality audioQuality = AudioQuality::compact;
    std::optional<QString> plannedTitle;
    QStringList attendeeNames;

    const QUuid& id() const { return meetingID; }

    // The marker of a recording that has just started: nothing of the later stages yet.
    static ActiveRecordingMarker forSession(const RecordingSession& session, const QUuid& meetingID,
                                            const std::optional<QString>& ownerID);

    // "<MEETING ID IN UPPER CASE>.json".
    static QString fileName(const QUuid& meetingID);

    // The file's bytes.
    QByteArray encoded() const;
    // Nothing when the bytes are not a marker: not a JSON object, a required key missing, null or of
    // the wrong type, a value outside its vocabulary, a `meetingID` that is not a canonical UUID, or
    // a `startedAt` with a fraction of a second. Keys it does not know are ignored.
    static std::optional<ActiveRecordingMarker> decode(const QByteArray& bytes);

    friend bool operator==(const ActiveRecordingMarker&, const ActiveRecordingMarker&) = default;
};

} // namespace corvel
