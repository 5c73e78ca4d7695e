/*
 * Answers the upload and settlement questions for one meeting from the service's status, the local
 * marker and the WAV file. needsRecordingUpload looks up the marker, applies its refusals first,
 * then the grounds for uploading, and falls back to isReclaimEligible. canSettleTheStatus accepts
 * ended states that retainsThisMacsFullRecording does not vouch for. No state is shared, so the
 * order of calls is free.
 */
#include "finalization/RecordingRepairRules.h"

#include "finalization/LocalAudioRelease.h"

#include <QFileInfo>

namespace corvel::RecordingRepairRules {

namespace {

using Status = APIRecordingFinalizationStatus;

// Two absent ids do not match: a marker without an owner is refused even when nobody is signed in.
bool ownedBySignedInUser(const ActiveRecordingMarker& marker, const Context& context) {
    return marker.ownerID && context.ownerID && *marker.ownerID == *context.ownerID;
}

bool isBeingRecorded(const QUuid& meetingID, const Context& context) {
    return context.activePendingMeetingID && *context.activePendingMeetingID == meetingID;
}

} // namespace

std::optional<ActiveRecordingMarker> markerFor(const QList<ActiveRecordingMarker>& markers,
                                               const QUuid& meetingID) {
    for (const ActiveRecordingMarker& marker : markers) {
        if (marker.meetingID == meetingID) {
            return marker;
        }
    }
    return std::nullopt;
}

bool needsRecordingUpload(const Status& status, const QUuid& meetingID,
                          const QList<ActiveRecordingMarker>& markers, const Context& context) {
    if (status.endedReason == Status::EndedReason::quotaExceeded) {
        return false;
    }
    const std::optional<ActiveRecordingMarker> marker = markerFor(markers, meetingID);
    if (!marker || !ownedBySignedInUser(*marker, context) || isBeingRecorded(meetingID, context)) {
        return false;
    }
    // A stored intent outranks the job check below, so it asks for an upload even while the
    // matching job is pending.
    if (marker->repairUploadIntent) {
        return true;
    }
    const bool stillWorking =
        status.state == Status::State::pending || status.state == Status::State::processing;
    // Both ids must be present and equal; a different job in progress falls through to the later
    // checks.
    if (stillWorking && marker->repairJobID && status.jobID && *marker->repairJobID == *status.jobID) {
        return false;
    }
    if (status.repairAvailable && !status.repairing) {
        return true;
    }
    if (status.repairing && !status.jobID) {
        return true;
    }
    return isReclaimEligible(status, *marker, context);
}

bool isReclaimEligible(const Status& status, const ActiveRecordingMarker& marker, const Context& context) {
    // The file is examined last, only once every field check has passed.
    return ownedBySignedInUser(marker, context) && !isBeingRecorded(marker.meetingID, context) &&
           !marker.serverNoteID && !marker.repairJobID && status.state == Status::State::failed &&
           status.error == Status::Failure::forkUnrecoverable && !status.noteID && !status.endedReason &&
           !status.repairing && QFileInfo(marker.audioPath).suffix().toLower() == QLatin1String("wav") &&
           LocalAudioRelease::comparablePCMByteCount(marker.audioPath).has_value();
}

bool retainsThisMacsFullRecording(const Status& status, const QString& path) {
    if (!status.audioStored || status.coverage != Status::Coverage::full ||
        status.storedBytesFormat != Status::StoredBytesFormat::pcm || !status.storedBytes ||
        *status.storedBytes <= 0) {
        return false;
    }
    const std::optional<qint64> local = LocalAudioRelease::comparablePCMByteCount(path);
    // Without a comparable local count the answer is false. With 1000 local bytes, 1000 stored
    // pass and 999 do not.
    return local && *status.storedBytes >= *local;
}

bool canSettleTheStatus(const Status& status, const QString& path) {
    if (status.state != Status::State::failed && status.state != Status::State::ready) {
        return false;
    }
    return !retainsThisMacsFullRecording(status, path);
}

} // namespace corvel::RecordingRepairRules
