/*
 * Passes the recording side's calls on to the pending-meetings model and holds no meeting state of
 * its own. Most go through unchanged. The others translate: awaiting a server note becomes a state
 * update, a transcript stamp is picked out of a looked-up meeting, and times go through the model
 * class's formatter.
 */
#include "app/PendingMeetingsTrackingAdapter.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/MediumDateTimeFormatter.h"

namespace corvel {

QUuid PendingMeetingsTrackingAdapter::createMeeting(const RecordingSession& session) {
    return model_.createMeeting(session);
}

void PendingMeetingsTrackingAdapter::removeMeeting(const QUuid& id) {
    model_.removeMeeting(id);
}

void PendingMeetingsTrackingAdapter::discardRecording(const QUuid& clientID,
                                                      const std::optional<QString>& ownerID) {
    model_.discardRecording(clientID, ownerID);
}

void PendingMeetingsTrackingAdapter::selectMeeting(const std::optional<QUuid>& id) {
    model_.selectMeeting(id);
}

bool PendingMeetingsTrackingAdapter::containsMeeting(const QUuid& id) const {
    return model_.containsMeeting(id);
}

void PendingMeetingsTrackingAdapter::markAwaitingServerNote(const QUuid& id) {
    // The target state is fixed here, so callers need not know the model's state type.
    model_.updateState(PendingMeetingState::awaitingServerNote, id);
}

void PendingMeetingsTrackingAdapter::storeLiveTranscript(const QString& transcript,
                                                         const QList<SpeakerTurn>& speakerTurns,
                                                         const QUuid& id) {
    model_.storeLiveTranscript(transcript, speakerTurns, id);
}

std::optional<PendingMeetingsTracking::TranscriptStamp>
PendingMeetingsTrackingAdapter::transcriptStamp(const QUuid& id) const {
    const std::optional<PendingMeeting> meeting = model_.meeting(id);
    // An id the model does not find gives no stamp, which the caller can tell from a stamp for a
    // meeting that exists.
    if (!meeting) {
        return std::nullopt;
    }
    // Both values come from the one lookup above, so the version and its time belong together.
    return TranscriptStamp{meeting->transcriptVersion, meeting->transcriptUpdatedAt};
}

void PendingMeetingsTrackingAdapter::storeProvisionalSummary(const std::optional<QString>& summary,
                                                             const QUuid& id) {
    model_.storeProvisionalSummary(summary, id);
}

QString PendingMeetingsTrackingAdapter::formattedTime(const QDateTime& time) const {
    return PendingMeetingsModel::timeFormatter().string(time);
}

} // namespace corvel
