/*
 * Polls for the note of a pending recording until it can be settled or the service gives a final
 * answer. A round looks in the cache, asks for the status if no note is there, refreshes the
 * workspace and looks once more. A found note goes to the shared resolving step, audio the service
 * lacks goes to repair, and a failure or a silent recording becomes a pending state or a
 * dismissal. Starting a watch adds one to the count of active transcriptions, and releasing its
 * slot takes one away, so the two must stay paired.
 */
#include "finalization/RecordingFinalizer.h"

#include "api/APIRecordingItem.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/CachedNoteLookup.h"
#include "finalization/FinalizerLog.h"
#include "finalization/LocalAudioRelease.h"
#include "finalization/PendingNotePath.h"
#include "finalization/RecordingFilePresence.h"
#include "finalization/RecordingRepairRules.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "notes/MeetingNotesStore.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingFinalizationHost.h"
#include "recording/RecordingStatusModel.h"

#include <QDir>
#include <QFileInfo>

namespace corvel {

using namespace FinalizerLog;
using namespace PendingNotePath;
using namespace CachedNoteLookup;
using RecordingClientID::clientIDOfFile;

namespace {

using Status = APIRecordingFinalizationStatus;

// Unlike the test made when a note is settled, this one also accepts a recording still pending or
// processing, so the local file can go before a note exists. A true result also means that
// storedBytes may be dereferenced.
bool isFullyStored(const Status& status) {
    return status.state != Status::State::failed && !status.repairing && status.audioStored &&
           status.coverage == Status::Coverage::full &&
           status.storedBytesFormat == Status::StoredBytesFormat::pcm && status.storedBytes.has_value();
}

// Ready without a note is final only if nothing more is to come: a running repair or an intended
// upload can still lead to a note.
bool isCompletedWithoutNote(const Status& status, bool uploadPending) {
    return status.state == Status::State::ready && !status.noteID && !status.repairing && !uploadPending;
}

} // namespace

// Server-note watch

bool RecordingFinalizer::needsRecordingUpload(const Status& status, const QUuid& meetingID) const {
    // Without a host there are no markers and no owner to judge by, so the answer is no. Otherwise
    // the rule gets all the markers, the current owner and the active meeting.
    const RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return false;
    }
    return RecordingRepairRules::needsRecordingUpload(
        status, meetingID, host->activeRecordingMarkerStore().markers(),
        {host->recordingOwnerID(), host->activePendingMeetingID()});
}

// Judges the one marker the caller holds, with the same owner and active meeting as the upload
// test above. Without a host the answer is no.
bool RecordingFinalizer::isReclaimEligible(const Status& status, const ActiveRecordingMarker& marker) const {
    const RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return false;
    }
    return RecordingRepairRules::isReclaimEligible(
        status, marker, {host->recordingOwnerID(), host->activePendingMeetingID()});
}

// Keeps at most one watch for a meeting. The test for a running one comes before the count is
// raised, so a repeated call changes neither the count nor the delays of the first watch.
void RecordingFinalizer::watchForServerNote(const QUuid& meetingID, const QString& audioPath,
                                            bool afterUpload) {
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr || serverNoteWatchTasks_.contains(meetingID)) {
        return;
    }
    RecordingStatusModel& status = host->recordingStatusModel();
    status.setActiveTranscriptionCount(status.activeTranscriptionCount() + 1);
    status.setBackgroundProcessingPhase(BackgroundProcessingPhase::awaitingServerNote);
    // The task can outlive this object, so it holds a weak pointer and its own copies of the
    // arguments.
    const QPointer self(this);
    serverNoteWatchTasks_.start(
        meetingID, [self, meetingID, audioPath, afterUpload](CancellationToken token) -> QCoro::Task<void> {
            if (RecordingFinalizer* const finalizer = self.get()) {
                co_await finalizer->runWatch(meetingID, audioPath, afterUpload, token);
            }
        });
}

// Ends a watch and gives back its slot. A second call for the same meeting does nothing, so the
// count drops once for one watch.
void RecordingFinalizer::releaseWatchSlot(const QUuid& meetingID) {
    if (!serverNoteWatchTasks_.contains(meetingID)) {
        return;
    }
    serverNoteWatchTasks_.cancel(meetingID);
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return;
    }
    RecordingStatusModel& status = host->recordingStatusModel();
    // With two watches the count goes from 2 to 1 and the phase stays; the last one takes it from
    // 1 to 0 and clears the phase. A count already at 0 stays there.
    const int count = std::max(0, status.activeTranscriptionCount() - 1);
    status.setActiveTranscriptionCount(count);
    if (count == 0) {
        status.setBackgroundProcessingPhase(std::nullopt);
    }
}

// The repair is started first. If it does not start, the slot is kept and false tells the watch to
// carry on by itself.
bool RecordingFinalizer::handOffToRepair(const QUuid& meetingID) {
    if (!startRecordingRepair(meetingID)) {
        return false;
    }
    releaseWatchSlot(meetingID);
    lifecycleLog().info(QStringLiteral("recording.pending_handed_to_repair meeting_id=") + upper(meetingID));
    return true;
}

// A round either returns, because the recording is settled, handed on, failed or no longer this
// watch's concern, or sleeps and lets the next one begin. The loop sets no limit on the number of
// rounds. Markers are fetched anew after waits instead of being kept from one round to the next.
QCoro::Task<void> RecordingFinalizer::runWatch(QUuid meetingID, QString audioPath, bool afterUpload,
                                               CancellationToken token) {
    const QPointer self(this);
    const QUuid clientID = clientIDOfFile(audioPath);
    const AsyncClock& clock = clock_;
    // Called only while this object is alive (checked just before).
    const auto delays = [this, afterUpload]() {
        return afterUpload ? recordingRepairDelays : serverNoteWatchDelays;
    };
    // Whether the view model and this object are still there.
    const auto alive = [self]() {
        const RecordingFinalizer* const finalizer = self.data();
        return finalizer != nullptr && finalizer->recording() != nullptr;
    };

    // Delay 0 is spent before the first look, so attempt starts at 1 and the later waits ask for
    // delays 1, 2 and so on.
    co_await clock.sleep(FinalizationWaits::pick(delays(), 0), token);
    qint64 attempt = 1;
    while (true) {
        // The sleep may have ended through cancellation or after the finalizer was destroyed, so
        // this test must come before a member is used.
        if (token.isCancelled() || !alive()) {
            co_return;
        }
        // After a change of account the watch gives back its slot but leaves the marker and the
        // pending entry as they are.
        if (ownedByAnotherAccount(markerFor(meetingID))) {
            releaseWatchSlot(meetingID);
            co_return;
        }

        // One round. `settledWithoutNote` is whether this round's status says the service completed
        // the recording without a note.
        bool settledWithoutNote = false;
        // An ended result means that the recording was settled or the finalizer is gone; either
        // way this watch has nothing left to do.
        const CachedNoteLookup first = co_await resolveCachedNote(meetingID, audioPath);
        if (first == CachedNoteLookup::ended || !alive()) {
            co_return;
        }

        std::optional<Status> status;
        // The service is asked only when no note was found. For a note that was found but not
        // settled the status stays empty, and the round goes straight to the refresh and the
        // second look.
        if (first == CachedNoteLookup::notFound) {
            const RecordingFinalizationServices::ServerFinalizationStatusLookup lookup = statusLookup();
            if (lookup) {
                try {
                    status = co_await lookup(clientID);
                } catch (...) {
                    // A request that fails is no answer, not a failed recording: the round
                    // continues, and a later one can ask again.
                    status.reset();
                }
                if (!alive()) {
                    co_return;
                }
            }
        }

        if (status) {
            // Fetched again because an upload intent or a new owner may have appeared during the
            // status request.
            const std::optional<ActiveRecordingMarker> marker = markerFor(meetingID);
            const bool pending = marker && marker->repairUploadIntent.has_value();
            settledWithoutNote = isCompletedWithoutNote(*status, pending);
            if (ownedByAnotherAccount(marker)) {
                releaseWatchSlot(meetingID);
                co_return;
            }
            // The local copy can be dropped here before a note exists. It is kept while an upload
            // is intended, which needs the file, and when the service finished without a note.
            if (!pending && !settledWithoutNote && isFullyStored(*status)) {
                LocalAudioRelease::discardStoredRecording(audioPath, *status->storedBytes,
                                                          QStringLiteral("status"));
            }
            if (status->state == Status::State::failed) {
                // A failure is not final at once: the lists are refreshed, the note looked up once
                // more, the service's own recovery waited for, an upload tried.
                if (!co_await refreshNotesAndRecordings()) {
                    co_return;
                }
                const CachedNoteLookup again = co_await resolveCachedNote(meetingID, audioPath);
                if (again == CachedNoteLookup::ended || !alive()) {
                    co_return;
                }
                // A note that exists but did not settle skips the failure handling and leads to
                // the sleep below, so the failed status is not applied to it.
                if (again == CachedNoteLookup::notFound) {
                    if (token.isCancelled()) {
                        co_return;
                    }
                    if (ownedByAnotherAccount(markerFor(meetingID))) {
                        releaseWatchSlot(meetingID);
                        co_return;
                    }
                    // Only the row with this client id decides; if there is none, the recording
                    // counts as not recovering.
                    bool autoRecovering = false;
                    for (const APIRecordingItem& row : pendingMeetings_.recordingRows()) {
                        if (row.clientID == clientID) {
                            autoRecovering = row.isAutoRecoveryPending();
                            break;
                        }
                    }
                    if (autoRecovering) {
                        // The service is still trying by itself, so the meeting is shown as
                        // recovering and the watch goes on polling.
                        pendingMeetings_.updateState(PendingMeetingState::recovering, meetingID, std::nullopt,
                                                     std::nullopt, false);
                    } else {
                        // The repair gets its chance before the failure is applied. The failure is
                        // reported only if no upload is needed or the repair did not start, and it
                        // ends the watch.
                        if (needsRecordingUpload(*status, meetingID) && handOffToRepair(meetingID)) {
                            co_return;
                        }
                        applyServerFinalizationFailure(*status, meetingID);
                        co_return;
                    }
                }
                // This branch sleeps on its own, because its refresh and second look have already
                // been made in this round.
                co_await clock.sleep(FinalizationWaits::pick(delays(), attempt), token);
                ++attempt;
                continue;
            }
            // A recording that has not failed can need an upload too. If the repair does not
            // start, the watch simply goes on.
            if (needsRecordingUpload(*status, meetingID) && handOffToRepair(meetingID)) {
                co_return;
            }
        }

        // Refresh, then look once more: a note cached by this refresh is resolved in this round.
        if (!co_await refreshNotesAndRecordings()) {
            co_return;
        }
        // The sweep may settle the watched recording as well, which cancels this task; hence the
        // token test right after it.
        co_await settleRecordingsThatGainedNotes();
        if (!alive() || token.isCancelled()) {
            co_return;
        }
        const CachedNoteLookup second = co_await resolveCachedNote(meetingID, audioPath);
        if (second == CachedNoteLookup::ended || !alive()) {
            co_return;
        }
        // The verdict dates from before the refresh, so it counts only if the second look still
        // finds no note. A note brought in by the refresh thus prevents the dismissal.
        if (second == CachedNoteLookup::notFound && settledWithoutNote) {
            settleCompletedRecordingWithoutNote(meetingID);
            co_return;
        }
        if (token.isCancelled() || !alive()) {
            co_return;
        }
        co_await clock.sleep(FinalizationWaits::pick(delays(), attempt), token);
        ++attempt;
    }
}

// Joins the cache look-up and the settling into one answer. The notFound result also covers an
// intended upload and the lack of a look-up, so it does not prove that the service has no note.
QCoro::Task<RecordingFinalizer::CachedNoteLookup> RecordingFinalizer::resolveCachedNote(QUuid meetingID,
                                                                                        QString audioPath) {
    const QPointer self(this);
    const auto alive = [self]() {
        const RecordingFinalizer* const finalizer = self.data();
        return finalizer != nullptr && finalizer->recording() != nullptr;
    };
    const std::optional<ActiveRecordingMarker> marker = markerFor(meetingID);
    const RecordingFinalizationServices::ServerNoteLookup lookup = noteLookup();
    if ((marker && marker->repairUploadIntent) || !lookup) {
        co_return CachedNoteLookup::notFound;
    }
    const std::optional<QString> noteID = co_await lookUpNote(lookup, clientIDOfFile(audioPath));
    if (!alive()) {
        co_return CachedNoteLookup::ended;
    }
    if (!noteID) {
        co_return CachedNoteLookup::notFound;
    }
    // A watch asks for selection, so a meeting that is still selected changes over to its note and
    // a system notification may follow.
    const bool settled = co_await resolveServerNote(*noteID, meetingID, audioPath, true, false);
    if (!alive() || settled) {
        co_return CachedNoteLookup::ended;
    }
    co_return CachedNoteLookup::unsettled;
}

// False means only that the finalizer or its host went away during a wait; it says nothing about
// whether new data arrived.
QCoro::Task<bool> RecordingFinalizer::refreshNotesAndRecordings() {
    const QPointer self(this);
    const auto alive = [self]() {
        const RecordingFinalizer* const finalizer = self.data();
        return finalizer != nullptr && finalizer->recording() != nullptr;
    };
    if (const RecordingFinalizationServices::WorkspaceRefresher refresher = workspaceRefresher()) {
        co_await refresher();
        if (!alive()) {
            co_return false;
        }
    }
    // Runs even when no workspace refresher is set. The failure branch of the watch reads the
    // recording rows after this to see whether a recovery is pending.
    co_await refreshServerRecordings();
    const bool stillThere = alive();
    co_return stillThere;
}

// Finalisation outcomes

void RecordingFinalizer::applyServerFinalizationFailure(const Status& status, const QUuid& meetingID) {
    // The slot is released first, so both outcomes below, with their early returns, leave the
    // count right.
    releaseWatchSlot(meetingID);
    // If the quota ended the recording, a lack of speech is handled as an ordinary failure, whose
    // message also takes the ended reason into account.
    if (status.error == Status::Failure::noSpeech &&
        status.endedReason != Status::EndedReason::quotaExceeded) {
        applyNoSpeechOutcome(status, meetingID);
        return;
    }
    refreshEntitlementInBackground();
    const QString message = Status::failureMessage(status.error, status.endedReason, defaults_);
    pendingMeetings_.updateState(PendingMeetingState::failed, meetingID, message,
                                 PendingMeetingFailureRecovery::dismiss, false);
    // The failed meeting becomes the selected one, which the outcomes for a recording without
    // speech do not do.
    pendingMeetings_.selectMeeting(meetingID);
    lifecycleLog().notice(
        QStringLiteral("recording.finalization_failed meeting_id=") + upper(meetingID) +
        QStringLiteral(" error=") +
        (status.error ? Status::failureRawValue(*status.error) : QStringLiteral("unknown")) +
        QStringLiteral(" audio_available=") +
        (status.audioAvailable ? QStringLiteral("true") : QStringLiteral("false")));
}

// Decides whether the verdict of no speech can be relied on before anything is dismissed. A note
// waiting to be saved comes first, then the local audio is weighed against what the service
// received, and last comes the choice between keeping and dismissing the meeting.
void RecordingFinalizer::applyNoSpeechOutcome(const Status& status, const QUuid& meetingID) {
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return;
    }
    refreshEntitlementInBackground();
    // A note whose save still has to be retried outweighs the verdict: the meeting stays, with the
    // retry offered, and no dismissal follows.
    if (host->awaitsPendingNoteSaveRetry(meetingID)) {
        const std::optional<RecordingError>& error = host->recordingStatusModel().recordingError();
        pendingMeetings_.updateState(PendingMeetingState::failed, meetingID,
                                     error ? std::optional<QString>(error->message) : std::nullopt,
                                     PendingMeetingFailureRecovery::retrySave, false);
        return;
    }

    if (const std::optional<ActiveRecordingMarker> marker = markerFor(meetingID)) {
        const RecordingFilePresence presence = recordingFilePresence(marker->audioPath);
        // A recording that cannot be seen now (its folder is not there) may still hold speech the
        // service never had: the verdict stays unproven and nothing is dismissed at the service.
        bool proven = false;
        if (presence != RecordingFilePresence::missing) {
            // The verdict must concern the very job the marker names. Both ids have to be present,
            // since two absent ones would be equal without proving anything.
            const bool jobMatches = !status.repairing && status.jobID && marker->repairJobID &&
                                    *status.jobID == *marker->repairJobID;
            std::optional<MeetingNoteDetail> note;
            // For a file that is not present, the note and the byte count stay empty, and only
            // matching job ids can then prove the verdict.
            if (presence == RecordingFilePresence::present) {
                try {
                    note = MeetingNotesStore(defaults_).loadDetail(notePathOf(marker->audioPath));
                } catch (...) {
                    note.reset();
                }
            }
            const std::optional<qint64> local =
                presence == RecordingFilePresence::present
                    ? LocalAudioRelease::comparablePCMByteCount(marker->audioPath)
                    : std::nullopt;
            // With 320000 local bytes, 320000 accepted bytes cover the file and 319999 do not. A
            // file that yields no count is not covered.
            const bool covered = local && status.acceptedBytes >= *local;
            // A note that is absent or has no metadata counts as interrupted, so the byte count
            // alone is not enough.
            const bool uninterrupted =
                note && note->transcriptMetadata && !note->transcriptMetadata->realtimeInterrupted;
            proven = jobMatches || (covered && uninterrupted);
        } else {
            // With the file gone, no local audio is left that could contradict the verdict.
            proven = true;
        }
        // Unproven audio may still hold speech, so the meeting is kept as failed and the method
        // returns before it can be dismissed.
        if (!proven) {
            pendingMeetings_.updateState(
                PendingMeetingState::failed, meetingID,
                localized(QStringLiteral("recording_no_speech_unverified_local_audio")),
                PendingMeetingFailureRecovery::dismiss, false);
            return;
        }
    }

    // Audio still available at the service keeps the meeting in the list instead of dismissing it.
    // Without a marker this point is reached with no check of local audio.
    if (status.audioAvailable) {
        pendingMeetings_.updateState(
            PendingMeetingState::failed, meetingID,
            Status::failureMessage(Status::Failure::noSpeech, status.endedReason, defaults_),
            PendingMeetingFailureRecovery::dismiss, true);
        lifecycleLog().info(QStringLiteral("recording.no_speech_kept meeting_id=") + upper(meetingID) +
                            QStringLiteral(" audio_available=true"));
        return;
    }
    settleSilentRecording(meetingID);
}

// Reached when the verdict stands and the service has no audio available. The dismissal does not
// depend on the host; only the notice does.
void RecordingFinalizer::settleSilentRecording(const QUuid& meetingID) {
    dismissPendingRecording(meetingID);
    if (RecordingFinalizationHost* const host = recording()) {
        host->showTransientNotice(localized(QStringLiteral("recording_no_speech_notice")),
                                  TransientNotice::Kind::info(), true);
    }
    lifecycleLog().notice(QStringLiteral("recording.settled_without_note reason=no_speech meeting_id=") +
                          upper(meetingID));
}

// The watch calls this only after a refresh and a second look found no note. Unlike the silent
// case it shows no notice here and leaves just a log line.
void RecordingFinalizer::settleCompletedRecordingWithoutNote(const QUuid& meetingID) {
    lifecycleLog().notice(
        QStringLiteral("recording.pending_settled reason=completed_without_note meeting_id=") +
        upper(meetingID));
    refreshEntitlementInBackground();
    dismissPendingRecording(meetingID);
}

} // namespace corvel
