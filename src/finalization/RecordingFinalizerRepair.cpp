/*
 * Gets a kept recording uploaded again when the service needs its audio, and otherwise passes the
 * meeting to the watch or settles it. Each round reads the marker, asks the service for the
 * recording's status and turns the two into one decision. The marker is the loop's memory: the
 * upload intent is written before the upload and replaced by the job ID afterwards, so a later
 * loop can resume an interrupted upload. Only a failed status request or upload leads to a wait
 * and another round; the other outcomes end the loop.
 */
#include "finalization/RecordingFinalizer.h"

#include "api/APIError.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/FinalizerLog.h"
#include "finalization/RecordingRepairRules.h"
#include "finalization/RecordingUploadClaimFailure.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingFinalizationHost.h"

#include <QFileInfo>

namespace corvel {

using namespace FinalizerLog;
using RecordingClientID::clientIDOfFile;

namespace {

using Status = APIRecordingFinalizationStatus;

} // namespace

// Repair loop

bool RecordingFinalizer::startRecordingRepair(const QUuid& meetingID) {
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr || recordingRepairTasks_.contains(meetingID) || !services_.recordingRepairer) {
        return false;
    }
    const std::optional<ActiveRecordingMarker> marker = markerFor(meetingID);
    const std::optional<QString> owner = host->recordingOwnerID();
    // Both owners must be present and equal to start. This is stricter than the check inside the
    // loop, where two absent owners match.
    if (!marker || !marker->ownerID || !owner || *owner != *marker->ownerID || isBeingRecorded(meetingID)) {
        return false;
    }
    // Set before the task starts, so that a state chosen by the loop comes after this one and is
    // not overwritten by it.
    pendingMeetings_.updateState(PendingMeetingState::recovering, meetingID, std::nullopt, std::nullopt,
                                 false);
    const QPointer self(this);
    return recordingRepairTasks_.start(meetingID,
                                       [self, meetingID](CancellationToken token) -> QCoro::Task<void> {
                                           if (RecordingFinalizer* const finalizer = self.get()) {
                                               co_await finalizer->runRepair(meetingID, token);
                                           }
                                       });
}

QCoro::Task<void> RecordingFinalizer::runRepair(QUuid meetingID, CancellationToken token) {
    const QPointer self(this);
    // The host counts as well as this object, because the marker and the account are read through
    // it.
    const auto alive = [self]() {
        const RecordingFinalizer* const finalizer = self.data();
        return finalizer != nullptr && finalizer->recording() != nullptr;
    };
    // The marker's owner is the signed-in account; two absent owners count as the same here.
    // These are called only while this object is alive (checked just before).
    const auto sameOwner = [this](const ActiveRecordingMarker& marker) {
        return marker.ownerID == ownerID();
    };
    const auto failIncomplete = [this, meetingID]() {
        pendingMeetings_.updateState(PendingMeetingState::failed, meetingID,
                                     localized(QStringLiteral("recording_incomplete_local_audio")),
                                     PendingMeetingFailureRecovery::dismiss, false);
    };
    const auto recovering = [this, meetingID]() {
        pendingMeetings_.updateState(PendingMeetingState::recovering, meetingID, std::nullopt, std::nullopt,
                                     false);
    };
    const auto awaiting = [this, meetingID]() {
        pendingMeetings_.updateState(PendingMeetingState::awaitingServerNote, meetingID, std::nullopt,
                                     std::nullopt, false);
    };

    // Counts failed rounds of this loop and only selects the wait. The limit on uploads uses
    // repairAttempts in the marker, which carries over from one loop to the next.
    qint64 attempt = 0;
    while (true) {
        if (token.isCancelled() || !alive()) {
            co_return;
        }
        // Read anew each round: during the wait the recording may have settled or the account
        // changed. The loop then ends without touching the meeting's state.
        const std::optional<ActiveRecordingMarker> read = markerFor(meetingID);
        if (!read || !sameOwner(*read) || isBeingRecorded(meetingID)) {
            co_return;
        }
        const ActiveRecordingMarker marker = *read;
        const QString audioPath = marker.audioPath;

        std::exception_ptr failure;
        std::optional<Status> status;
        try {
            const RecordingFinalizationServices::ServerFinalizationStatusLookup lookup = statusLookup();
            if (!lookup) {
                // A missing lookup is handled like a failed request, so the loop waits and tries
                // again instead of giving up.
                throw APIError::malformedResponse(QStringLiteral("Missing recording status"));
            }
            status = co_await lookup(clientIDOfFile(audioPath));
        } catch (...) {
            failure = std::current_exception();
        }

        // The branches below either return or set this. freshDecision marks an intent that the
        // marker does not hold yet and that must pass the attempt limit.
        std::optional<RecordingUploadIntent> upload;
        bool freshDecision = false;
        if (!failure) {
            if (token.isCancelled() || !alive() || !sameOwner(marker) || isBeingRecorded(meetingID)) {
                co_return;
            }
            // The whole marker must be unchanged since the round began. A difference means
            // something else has acted on the recording, and a decision based on the old copy
            // would be stale.
            const std::optional<ActiveRecordingMarker> now = markerFor(meetingID);
            if (!now || !(*now == marker)) {
                co_return;
            }
            // Tested before the stored intent, so an exhausted quota stops even an upload that was
            // already decided.
            if (status->endedReason == Status::EndedReason::quotaExceeded) {
                pendingMeetings_.updateState(
                    PendingMeetingState::failed, meetingID,
                    Status::failureMessage(status->error, status->endedReason, defaults_),
                    PendingMeetingFailureRecovery::dismiss, false);
                co_return;
            }
            const bool working =
                status->state == Status::State::pending || status->state == Status::State::processing;
            // An intent still in the marker means an earlier upload was never recorded as
            // finished. It is resumed whatever the status suggests, without a new count check or
            // marker write.
            if (marker.repairUploadIntent) {
                upload = marker.repairUploadIntent;
            } else if (working && marker.repairJobID && status->jobID &&
                       *marker.repairJobID == *status->jobID) {
                // The service is working on the job this marker recorded, so another upload would
                // be redundant. With "j1" in both places the watch takes over; with "j1" against
                // "j2" the later branches decide.
                recovering();
                watchForServerNote(meetingID, audioPath, true);
                co_return;
            } else if (status->state == Status::State::ready && !status->repairing) {
                // The service finished without repairing: let the notes it made settle first.
                if (const RecordingFinalizationServices::WorkspaceRefresher refresher =
                        workspaceRefresher()) {
                    co_await refresher();
                    if (!alive()) {
                        co_return;
                    }
                }
                co_await settleRecordingsThatGainedNotes();
                // Settling may have removed the marker or left a watch running. In either case the
                // recording is already dealt with, and going on would compete with that.
                if (token.isCancelled() || !alive() || !sameOwner(marker) ||
                    serverNoteWatchTasks_.contains(meetingID) || !markerFor(meetingID)) {
                    co_return;
                }
                if (!status->noteID) {
                    if (pendingMeetings_.containsMeeting(meetingID)) {
                        settleCompletedRecordingWithoutNote(meetingID);
                    }
                    co_return;
                }
                // A note exists and no repair is offered, so only its arrival is left to wait for.
                if (!status->repairAvailable) {
                    if (pendingMeetings_.containsMeeting(meetingID)) {
                        awaiting();
                        watchForServerNote(meetingID, audioPath, false);
                    }
                    co_return;
                }
                // The service has a note but still offers a repair, so the kept audio is sent
                // again.
                upload = RecordingUploadIntent::repair;
                freshDecision = true;
            } else if (status->state == Status::State::failed && status->error == Status::Failure::noSpeech &&
                       !status->repairAvailable && !status->repairing) {
                // Accepted as final only while no repair is offered or running; otherwise the
                // branches below get their turn.
                applyNoSpeechOutcome(*status, meetingID);
                co_return;
            } else if ((status->repairAvailable && !status->repairing) ||
                       (status->repairing && !status->jobID)) {
                // Covers a repair on offer that has not begun, and one reported as running with no
                // job ID to follow. A running repair that names its job matches neither and moves
                // on down the chain.
                upload = RecordingUploadIntent::repair;
                freshDecision = true;
            } else if (isReclaimEligible(*status, marker)) {
                // Tested after the repair cases, so repair wins when both would apply.
                upload = RecordingUploadIntent::reclaim;
                freshDecision = true;
            } else if (status->repairing) {
                // A repair is running under a job that the earlier test did not match. This loop
                // uploaded nothing for it, hence the false passed to the watch.
                recovering();
                watchForServerNote(meetingID, audioPath, false);
                co_return;
            } else if (RecordingRepairRules::canSettleTheStatus(*status, audioPath)) {
                failIncomplete();
                co_return;
            } else {
                awaiting();
                watchForServerNote(meetingID, audioPath, false);
                co_return;
            }
        }

        if (!failure) {
            ActiveRecordingMarker uploading = marker;
            if (freshDecision) {
                // Counts of 0, 1 and 2 pass and 3 is refused, so a recording gets three counted
                // uploads before a new decision fails it.
                if (marker.repairAttempts > 2) {
                    failIncomplete();
                    co_return;
                }
                uploading.repairUploadIntent = upload;
                // Stored before any audio is sent and read back to confirm it. If the write did
                // not hold, an interruption would lose the decision, so the upload does not begin.
                writeMarker(uploading);
                const std::optional<ActiveRecordingMarker> written = markerFor(meetingID);
                if (!written || !(*written == uploading)) {
                    failIncomplete();
                    co_return;
                }
            }
            const RecordingFinalizationServices::RecordingRepairer upload_ = repairer();
            if (!upload_) {
                // Ends without a state change; the intent stays in the marker for a later loop.
                co_return;
            }
            std::optional<QString> jobID;
            try {
                jobID = co_await upload_(uploading, token);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                // Leaving at this point also keeps the intent, so the next loop uploads again
                // rather than assuming this upload was recorded.
                if (token.isCancelled() || !alive() || !sameOwner(marker)) {
                    co_return;
                }
                // The marker is read again instead of writing back the earlier copy, which would
                // undo changes made to it during the upload.
                const std::optional<ActiveRecordingMarker> after = markerFor(meetingID);
                if (!after || !sameOwner(*after)) {
                    co_return;
                }
                ActiveRecordingMarker done = *after;
                // Only a different job ID counts as an attempt: "j1" followed by "j1" leaves the
                // count alone, while "j1" followed by "j2" adds one.
                if (done.repairJobID != jobID) {
                    ++done.repairAttempts;
                }
                // The new job ID and the cleared intent go out in one write, so the marker moves
                // straight from upload owed to job known.
                done.repairJobID = jobID;
                done.repairUploadIntent.reset();
                writeMarker(done);
                const std::optional<ActiveRecordingMarker> stored = markerFor(meetingID);
                // The watch starts only once the stored marker proves to hold the job, as later
                // rounds depend on it to recognise their own upload.
                if (stored && *stored == done) {
                    recovering();
                    watchForServerNote(meetingID, audioPath, true);
                } else {
                    failIncomplete();
                }
                co_return;
            }
        }

        // A failure of the status request or of the upload.
        if (!alive() || token.isCancelled() || !sameOwner(marker)) {
            co_return;
        }
        // Rethrown to sort the failure by type. Cancellation and a refused claim end the loop;
        // anything else falls through to the wait.
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            co_return;
        } catch (const RecordingUploadClaimFailure& refused) {
            // A refused claim is final for this loop, so its cause is shown at once instead of
            // being retried.
            pendingMeetings_.updateState(PendingMeetingState::failed, meetingID,
                                         refused.cause().errorDescription(defaults_),
                                         PendingMeetingFailureRecovery::dismiss, false);
            co_return;
        } catch (...) {
        }
        lifecycleLog().notice(QStringLiteral("recording.repair_waiting meeting_id=") + upper(meetingID));
        // The first failure passes 0 and the second 1. The list is read at each wait, so a change
        // to it applies from the next one.
        const double wait = FinalizationWaits::pick(recordingRepairDelays, attempt);
        ++attempt;
        // Nothing learned before the sleep is reused: the next round checks life, owner and marker
        // again from the top.
        co_await clock_.sleep(wait, token);
    }
}

} // namespace corvel
