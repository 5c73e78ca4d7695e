#pragma once

#include "transcription/SpeakerTurn.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace corvel {

// Where the live transcript of a pending meeting goes so the assistant can answer questions on it
// before the server note exists. Main thread only.
class TranscriptContextFeeding {
public:
    virtual ~TranscriptContextFeeding() = default;

    // Ignored unless newer than what is held; applied after a short quiet time.
    virtual QCoro::Task<void> scheduleUpdate(QUuid meetingID, QString transcript,
                                             QList<SpeakerTurn> speakerTurns, qint64 version,
                                             QDateTime updatedAt) = 0;
    virtual QCoro::Task<void> remove(QUuid meetingID) = 0;
};

} // namespace corvel
