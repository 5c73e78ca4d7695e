#pragma once

#include "recording/RecordingError.h"
#include "recording/RetryableOperation.h"
#include "recording/TransientNotice.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

class AccountModel;
class ActiveRecordingMarkerStore;
class RecordingFinalization;
class RecordingStatusModel;

// What the note finalisation may see and do of the recording side, and nothing more: the markers of
// recordings not yet settled, the status the views read, who owns a recording and whether it still
// runs, the notices it speaks through, and the retry banner of a pending note that failed to save.
// The recording view model is the one host; the finalisation is its child and holds it weakly.
// Main thread only.
class RecordingFinalizationHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Hands the stages after a stop to `finalization`; it is held weakly, and a second call replaces it.
    virtual void attachFinalization(RecordingFinalization* finalization) = 0;

    virtual ActiveRecordingMarkerStore& activeRecordingMarkerStore() const = 0;
    virtual RecordingStatusModel& recordingStatusModel() const = 0;
    virtual AccountModel* accountModel() const = 0;
    // The signed-in user's id, nothing in every other account status.
    virtual std::optional<QString> recordingOwnerID() const = 0;
    virtual const std::optional<QUuid>& activePendingMeetingID() const = 0;
    // The meeting's recording runs, or its stop has not saved the pending note yet.
    virtual bool isBeingRecorded(const QUuid& meetingID) const = 0;
    // The stop's finish saved (or failed to save) the meeting's pending note.
    virtual void endFinishingHold(const QUuid& meetingID) = 0;

    virtual void announce(const QString& text) const = 0;
    virtual void showTransientNotice(const QString& message, const TransientNotice::Kind& kind,
                                     bool clearsAutomatically) = 0;

    // The retry banner of a pending note's save. A saved note clears the banner unless a failure of
    // live transcription holds it; a failed save shows `shown` and keeps `retry` for the retry button.
    virtual void pendingNoteSaved(const std::optional<QString>& errorNote) = 0;
    virtual void pendingNoteSaveFailed(const RecordingError& shown, RetryableOperation retry) = 0;
    // The meeting's pending note failed to save and waits for, or is in, a retry.
    virtual bool awaitsPendingNoteSaveRetry(const QUuid& meetingID) const = 0;
    // Forgets the failed save of the meeting's pending note (the meeting was dismissed).
    virtual void clearPendingNoteSaveFailure(const QUuid& meetingID) = 0;
};

} // namespace corvel
