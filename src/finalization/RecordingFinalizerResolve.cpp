/*
 * Settles recordings whose note now exists on the server: the note takes the place of the pending
 * meeting, the local audio is released when that can be justified, and the user is told. The
 * launch pass and the later sweep both walk a snapshot of the recording markers, find a note id
 * and hand it to one shared resolving step; the launch pass also restores and watches what stays
 * unsettled. The markers, the pending list and the watch and repair tasks are shared state that
 * can change at a suspension, so the code tests again after waits that the finalizer and its host
 * still exist.
 */
#include "finalization/RecordingFinalizer.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/CachedNoteLookup.h"
#include "finalization/DetachedTask.h"
#include "finalization/FinalizerLog.h"
#include "finalization/LocalAudioRelease.h"
#include "finalization/PendingNotePath.h"
#include "finalization/RecordingRepairRules.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/SerialWorker.h"
#include "notes/MeetingNoteItem.h"
#include "notes/MeetingNotesStore.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/PendingNoteWriter.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/SystemNotificationController.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingFinalizationHost.h"
#include "recording/RecordingStatusModel.h"

#include <QDir>
#include <QFileInfo>

namespace corvel {

using namespace FinalizerLog;
using namespace PendingNotePath;
using namespace DetachedTask;
using namespace CachedNoteLookup;
using RecordingClientID::clientIDOfFile;

namespace {

using Status = APIRecordingFinalizationStatus;

// The PCM bytes the service vouches for: only a finished, unrepaired recording whose full audio it
// keeps as raw PCM.
std::optional<qint64> vouchedPCMBytes(const std::optional<Status>& status) {
    // One failed condition is enough to vouch for nothing. A ready recording with stored audio but
    // coverage other than full gives no byte count, and the release of the local file is then
    // tried without one.
    if (!status || status->repairing || status->state != Status::State::ready || !status->audioStored ||
        status->coverage != Status::Coverage::full ||
        status->storedBytesFormat != Status::StoredBytesFormat::pcm) {
        return std::nullopt;
    }
    // Still optional: a status can pass the tests above and yet carry no size.
    return status->storedBytes;
}

// The marker's note when the marker's owner is the signed-in account (two absent owners match).
std::optional<QString> knownNoteID(const ActiveRecordingMarker& marker, const std::optional<QString>& owner) {
    // A marker without an owner gives nothing once an account is signed in; the callers then
    // depend on the cache look-up alone.
    return marker.ownerID == owner ? marker.serverNoteID : std::nullopt;
}

} // namespace

// Note-ready announcement

void RecordingFinalizer::announceNoteReady(const QString& noteID, bool deliversSystemNotification) {
    // Writes the notice to the inbox and then, if asked for and enabled, adds a system
    // notification. The work runs detached, so settling a note does not wait for the title or for
    // the notification permission.
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return;
    }
    AppNoticeCenter& center = host->recordingStatusModel().noticeCenter();
    // The owner is fixed before the detached work starts and compared again after both waits, so a
    // note of one account does not land in the inbox of another that signed in meanwhile.
    const std::optional<QString> owner = center.inboxOwnerID();
    if (!owner) {
        return;
    }
    const bool wantsSystemNotification =
        deliversSystemNotification && preferences_.noteReadyNotificationsEnabled();
    launchTask([noticeCenter = QPointer(&center), titleLookup = titleLookup(), notifications = notifications_,
                owner = *owner, noteID, wantsSystemNotification, defaults = &defaults_, clock = &clock_,
                self = QPointer(this)]() -> QCoro::Task<void> {
        std::optional<QString> title;
        if (titleLookup) {
            title = co_await lookUpTitle(titleLookup, noteID);
        }
        // `defaults` and `clock` outlive the finalizer; checked through it.
        AppNoticeCenter* const inbox = noticeCenter.get();
        if (!self || inbox == nullptr || inbox->inboxOwnerID() != owner) {
            co_return;
        }
        // The inbox notice comes first and does not depend on the notification permission. The
        // title may be absent here, when no look-up is set or it found nothing.
        inbox->publishToInbox(AppNotice::noteReady(*defaults, title, noteID, clock->now()));
        if (!wantsSystemNotification || notifications.isNull()) {
            co_return;
        }
        bool allowed = false;
        if (SystemNotificationController* const asking = notifications.get()) {
            allowed = co_await asking->canDeliver();
        }
        // Both pointers are fetched anew, since the objects behind the earlier ones may have been
        // destroyed while the permission was awaited.
        SystemNotificationController* const controller = notifications.get();
        AppNoticeCenter* const inboxNow = noticeCenter.get();
        if (!allowed || !self || controller == nullptr || inboxNow == nullptr ||
            inboxNow->inboxOwnerID() != owner) {
            co_return;
        }
        const NotificationContent content = controller->noteReadyContent(noteID, owner, title);
        // The identifier is built from the note id, so the same note gives the same identifier
        // each time.
        co_await controller->add(content, QStringLiteral("corvel.note-ready.") + noteID);
    });
}

// Resolving the server note

QCoro::Task<bool> RecordingFinalizer::resolveServerNote(QString id, QUuid meetingID, QString audioPath,
                                                        bool select, bool followingLiveNote,
                                                        CancellationToken token) {
    // Returns true only when the note settled the recording. It asks for the status, checks that
    // it may still act, switches to a repaired note if there is one, and only then touches files
    // and lists. It can run again for the same note, for instance when the audio had to be kept
    // the first time.
    const QPointer self(this);
    const auto alive = [self]() {
        const RecordingFinalizer* const finalizer = self.data();
        return finalizer != nullptr && finalizer->recording() != nullptr;
    };
    if (!alive()) {
        co_return false;
    }
    std::optional<Status> status;
    if (const RecordingFinalizationServices::ServerFinalizationStatusLookup lookup = statusLookup()) {
        try {
            status = co_await lookup(clientIDOfFile(audioPath));
        } catch (...) {
            // A failed look-up counts as no status: the note can still be settled, but no byte
            // count vouches for the audio and no repair starts from here.
            status.reset();
        }
        if (!alive()) {
            co_return false;
        }
    }
    RecordingFinalizationHost* host = recording();
    if (host == nullptr) {
        co_return false;
    }
    const std::optional<qint64> storedPCMBytes = vouchedPCMBytes(status);
    const std::optional<ActiveRecordingMarker> marker = markerFor(meetingID);
    // These checks come after the status wait, during which the marker or the account may have
    // changed. With neither a marker nor a pending entry there is nothing left to settle, and a
    // marker with an upload intent is left alone, as in the other passes.
    if (ownedByAnotherAccount(marker) || token.isCancelled() || isBeingRecorded(meetingID) ||
        (!marker && !pendingMeetings_.containsMeeting(meetingID)) || (marker && marker->repairUploadIntent)) {
        co_return false;
    }

    std::optional<QString> candidate;
    // Only a marker with a repair job looks at the note the status names, because the repair may
    // have led to a note other than the one the caller found.
    if (marker && marker->repairJobID && status && status->state == Status::State::ready &&
        !status->repairing) {
        candidate = status->noteID;
    }
    // False when the marker already bears this id, as after an earlier pass that kept the audio.
    // If there is no pending entry and no watch either, the lists and the announcement below are
    // skipped and only the release and the repair are tried again.
    const bool noteNewToMarker = !marker || marker->serverNoteID != id;

    // With note A in hand and a status naming B, a known B is settled in place of A. The nested
    // call gets followingLiveNote as true, so it cannot redirect once more, even if its own status
    // names C.
    if (candidate && *candidate != id && !followingLiveNote) {
        if (const RecordingFinalizationServices::ServerNoteTitleLookup lookup = titleLookup()) {
            const std::optional<QString> title = co_await lookUpTitle(lookup, *candidate);
            if (!alive()) {
                co_return false;
            }
            // The title text is not used; its presence only shows that the look-up knows the
            // candidate.
            if (title) {
                co_return co_await resolveServerNote(*candidate, meetingID, audioPath, select, true, token);
            }
        }
        host = recording();
        if (host == nullptr) {
            co_return false;
        }
    }

    if (marker && marker->repairJobID && status) {
        const bool working =
            status->state == Status::State::pending || status->state == Status::State::processing;
        // Three cases keep the recording open: the service is repairing, the marker's own job is
        // unfinished, or the candidate could not be followed. Another job does not count: with J1
        // on the marker and J2 processing, the note is settled.
        if (status->repairing || (working && status->jobID == marker->repairJobID) ||
            (candidate && *candidate != id)) {
            // The copy drops the note id, so the meeting is restored as one that still waits for
            // its note.
            ActiveRecordingMarker waiting = *marker;
            waiting.serverNoteID.reset();
            pendingMeetings_.restorePendingMeeting(waiting, std::nullopt);
            pendingMeetings_.updateState(PendingMeetingState::recovering, meetingID, std::nullopt,
                                         std::nullopt, false);
            // Does nothing if a watch is already running, as when this call came from one.
            watchForServerNote(meetingID, audioPath, true);
            co_return false;
        }
    }

    // Read before the removal below, since it decides later whether completion is announced.
    const bool wasPending = pendingMeetings_.containsMeeting(meetingID);
    const bool released = LocalAudioRelease::discardLocalRecording(audioPath, id, storedPCMBytes);
    if (released) {
        // The pending note beside the recording is superseded by the server note; its removal is
        // detached, so settling does not wait for file work.
        launchTask([notePath = notePathOf(audioPath), noteFiles = &noteFiles_, defaults = &defaults_,
                    self]() -> QCoro::Task<void> {
            if (self) {
                co_await PendingNoteWriter::discardSupersededNote(notePath, *noteFiles, *defaults);
            }
        });
        // The marker goes only once the local audio has been released. Later passes find
        // recordings through the markers, so removing it earlier would leave a kept file without
        // another try.
        host->activeRecordingMarkerStore().remove(meetingID);
    } else {
        // The audio stays and so does the marker, which now learns the note id. The next pass sees
        // from it that this note is not new.
        if (marker && marker->serverNoteID != id) {
            ActiveRecordingMarker named = *marker;
            named.serverNoteID = id;
            host->activeRecordingMarkerStore().write(named);
        }
        lifecycleLog().notice(
            QStringLiteral("recording.local_audio_kept reason=coverage_unproven meeting_id=") +
            upper(meetingID) + QStringLiteral(" note_id=") + id);
    }

    const bool watchRemoved = serverNoteWatchTasks_.contains(meetingID);
    if (watchRemoved) {
        // The caller may be this very watch; it learns from the true result that it has to stop.
        serverNoteWatchTasks_.cancel(meetingID);
    }
    const QString notePath = workspaceNoteURL(id).path();
    RecordingStatusModel& recordingStatus = host->recordingStatusModel();

    if (noteNewToMarker || wasPending || watchRemoved) {
        recordingStatus.setLastTranscriptPath(notePath);
        // Only a meeting that is still selected passes the selection on to its note, so a note
        // that arrives in the background does not pull the window away from something else.
        if (select && pendingMeetings_.selectedMeetingID() == meetingID) {
            const std::optional<QString> owner =
                marker && marker->ownerID ? marker->ownerID : host->recordingOwnerID();
            notesWindow_.requestSelection(notePath, true, owner);
        }
        notesWindow_.requestMainListRefresh();
        // Copied before the removal, because its error note is compared afterwards.
        const std::optional<PendingMeeting> meeting = pendingMeetings_.meeting(meetingID);
        pendingMeetings_.removeMeeting(meetingID);
        // The shown error is cleared only if its text equals this meeting's own, so an error from
        // another recording stays. The state returns to idle only from error.
        if (meeting && meeting->transcriptContent && meeting->transcriptContent->errorNote &&
            recordingStatus.errorMessage() &&
            *recordingStatus.errorMessage() == *meeting->transcriptContent->errorNote) {
            recordingStatus.setErrorMessage(std::nullopt);
            if (recordingStatus.state() == RecordingState::error) {
                recordingStatus.setState(RecordingState::idle);
            }
        }
        pendingPromptTranscriptPaths_.remove(meetingID);
        clearPendingNoteFailure(meetingID);
        removeContextInBackground(meetingID);
        // Gives back the slot taken when the watch began; without a watch the count was not raised
        // for this meeting and must stay.
        if (watchRemoved) {
            const int count = std::max(0, recordingStatus.activeTranscriptionCount() - 1);
            recordingStatus.setActiveTranscriptionCount(count);
            if (count == 0) {
                recordingStatus.setBackgroundProcessingPhase(std::nullopt);
            }
        }
        if (wasPending) {
            host->announce(localized(QStringLiteral("accessibility_transcription_complete")));
        }
        lifecycleLog().info(QStringLiteral("recording.server_note_settled meeting_id=") + upper(meetingID) +
                            QStringLiteral(" note_id=") + id);
        // A system notification needs both a removed watch and a caller that asked for selection.
        // The launch pass passes select as false and so writes to the inbox alone.
        announceNoteReady(id, watchRemoved && select);
    }
    // An existing note does not rule out a repair: audio that was kept and that the service can
    // still repair is handed on, unless the quota ended the recording.
    if (!released && status && status->endedReason != Status::EndedReason::quotaExceeded &&
        (status->repairAvailable || status->repairing)) {
        startRecordingRepair(meetingID);
    }
    if (noteNewToMarker || wasPending || watchRemoved) {
        refreshEntitlementInBackground();
    }
    co_return true;
}

// Launch reconciliation

QCoro::Task<void> RecordingFinalizer::reconcilePendingRecordings() {
    const QPointer self(this);
    const auto alive = [self]() {
        const RecordingFinalizer* const finalizer = self.data();
        return finalizer != nullptr && finalizer->recording() != nullptr;
    };
    if (!alive()) {
        co_return;
    }
    // A copy of the markers, since settling removes or rewrites the stored ones while the loop
    // runs.
    const QList<ActiveRecordingMarker> snapshot = markers();
    for (const ActiveRecordingMarker& marker : snapshot) {
        if (!alive()) {
            co_return;
        }
        // Called only while this object is alive (checked just before).
        const auto skipped = [this, &marker]() {
            // A running watch or repair already looks after its recording, and restoring the
            // meeting here would interfere with it. The test is repeated after waits, because such
            // a task may have started meanwhile.
            return ownedByAnotherAccount(marker) || isBeingRecorded(marker.meetingID) ||
                   serverNoteWatchTasks_.contains(marker.meetingID) ||
                   recordingRepairTasks_.contains(marker.meetingID);
        };
        if (skipped()) {
            continue;
        }
        const QString audioPath = marker.audioPath;
        const QUuid clientID = clientIDOfFile(audioPath);
        std::optional<QString> noteID = knownNoteID(marker, ownerID());
        if (const RecordingFinalizationServices::ServerNoteLookup lookup = noteLookup()) {
            const std::optional<QString> found = co_await lookUpNote(lookup, clientID);
            if (!alive()) {
                co_return;
            }
            if (found) {
                // A note found in the cache wins over the id on the marker, which serves only as
                // the fallback.
                noteID = found;
            }
            if (serverNoteWatchTasks_.contains(marker.meetingID) ||
                recordingRepairTasks_.contains(marker.meetingID)) {
                continue;
            }
        }
        if (noteID && !marker.repairUploadIntent) {
            lifecycleLog().info(QStringLiteral("recording.note_found_at_launch meeting_id=") +
                                upper(marker.meetingID) + QStringLiteral(" note_id=") + *noteID);
            const bool settled =
                co_await resolveServerNote(*noteID, marker.meetingID, audioPath, false, false);
            if (!alive()) {
                co_return;
            }
            if (settled) {
                continue;
            }
            // An unsettled result can mean that the call itself started a watch, or that the
            // marker was removed or rewritten. The snapshot is then out of date and must not be
            // restored over the newer state.
            if (ownedByAnotherAccount(marker) || isBeingRecorded(marker.meetingID) ||
                !markers().contains(marker) || skipped()) {
                continue;
            }
        }

        // Restore and watch.
        const QString notePath = notePathOf(audioPath);
        // The job captures no pointer to this object, which may be gone before the read ends. A
        // note that cannot be loaded gives no detail, and the meeting is restored without a
        // transcript.
        auto reading = [store = MeetingNotesStore(defaults_),
                        notePath]() -> std::optional<MeetingNoteDetail> {
            try {
                return store.loadDetail(notePath);
            } catch (...) {
                return std::nullopt;
            }
        };
        const std::optional<MeetingNoteDetail> detail = co_await noteFiles_.run(std::move(reading));
        if (!alive()) {
            co_return;
        }
        // The wait for the note file let other work run: check again before restoring.
        if (skipped()) {
            continue;
        }
        const std::optional<QUuid> restored = pendingMeetings_.restorePendingMeeting(marker, detail);
        if (restored) {
            lifecycleLog().info(QStringLiteral("recording.pending_restored meeting_id=") +
                                upper(marker.meetingID) + QStringLiteral(" has_transcript=") +
                                (detail ? QStringLiteral("true") : QStringLiteral("false")));
        }
        if (detail) {
            pendingPromptTranscriptPaths_.insert(marker.meetingID, notePath);
        }
        // The watch starts even if the restore returned no id or no note file was read.
        watchForServerNote(marker.meetingID, audioPath, false);
    }
}

// Lets the refresh made by one watch settle other recordings too. Unlike the launch pass it
// includes watched recordings and restores nothing. It may settle the caller's own recording and
// so cancel the caller's task.
QCoro::Task<void> RecordingFinalizer::settleRecordingsThatGainedNotes() {
    const QPointer self(this);
    const auto alive = [self]() {
        const RecordingFinalizer* const finalizer = self.data();
        return finalizer != nullptr && finalizer->recording() != nullptr;
    };
    if (!alive()) {
        co_return;
    }
    const QList<ActiveRecordingMarker> snapshot = markers();
    for (const ActiveRecordingMarker& marker : snapshot) {
        if (!alive()) {
            co_return;
        }
        if (ownedByAnotherAccount(marker) || isBeingRecorded(marker.meetingID) || marker.repairUploadIntent) {
            continue;
        }
        std::optional<QString> noteID = knownNoteID(marker, ownerID());
        if (const RecordingFinalizationServices::ServerNoteLookup lookup = noteLookup()) {
            const std::optional<QString> found =
                co_await lookUpNote(lookup, clientIDOfFile(marker.audioPath));
            if (!alive()) {
                co_return;
            }
            noteID = found ? found : noteID;
        }
        if (!noteID) {
            continue;
        }
        // A recording with a running watch is settled with selection, the others without. The
        // result is not needed, since a marker that remains is met again by a later sweep.
        co_await resolveServerNote(*noteID, marker.meetingID, marker.audioPath,
                                   serverNoteWatchTasks_.contains(marker.meetingID), false);
    }
}

} // namespace corvel
