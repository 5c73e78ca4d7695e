#pragma once

#include "recording/RecordingSession.h"
#include "transcription/LiveTranscriptionResult.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <optional>

namespace corvel {

// The stages after a recording's stop, which the note finalisation (built above this library) takes
// on for the recording view model: finishing a stopped recording into its pending note and server
// note, and picking unfinished recordings up again. A QObject so the view model holds it weakly.
// Main thread only.
class RecordingFinalization : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QCoro::Task<void> finishRecording(RecordingSession session, std::optional<QUuid> pendingMeetingID,
                                              LiveTranscriptionResult liveResult) = 0;
    virtual QCoro::Task<void> reconcilePendingRecordings() = 0;
};

} // namespace corvel
