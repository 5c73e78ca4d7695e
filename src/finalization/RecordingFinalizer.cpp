/*
 * Saves the transcript of a stopped recording as a pending note, then leaves the meeting to a
 * watch for its server note. A failed save takes the same way out: the error is shown with a
 * retry, the host's finishing hold ends and the watch still starts. Dismissal undoes all this,
 * stopping the meeting's tasks before removing its marker, its entry and its stored paths. The
 * host is fetched through recording() at each use and may be null, and the look-ups then give
 * empty results. A coroutine that uses members after a wait first checks that the finalizer still
 * exists.
 */
#include "finalization/RecordingFinalizer.h"

#include "account/AccountModel.h"
#include "assistant/NuvraContextRepository.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/DetachedTask.h"
#include "finalization/FinalizerLog.h"
#include "finalization/PendingNotePath.h"
#include "finalization/RecordingRepairRules.h"
#include "foundation/AppError.h"
#include "foundation/AppLogger.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/SharedOperation.h"
#include "notes/PendingNoteWriter.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingError.h"
#include "recording/RecordingFinalizationHost.h"
#include "recording/RecordingStatusModel.h"
#include "transcription/GraphemeText.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace corvel {

using namespace FinalizerLog;
using namespace PendingNotePath;
using namespace DetachedTask;
using RecordingClientID::clientIDOfFile;

namespace {

// Turns a needed pointer into a reference or throws std::invalid_argument, so a finalizer lacking
// one is never constructed. `name` completes the message, as in "RecordingFinalizer needs a
// clock".
template <typename T>
T& required(T* pointer, const char* name) {
    if (pointer == nullptr) {
        throw std::invalid_argument(std::string("RecordingFinalizer needs ") + name);
    }
    return *pointer;
}

} // namespace

// The host is checked in the base initialiser, which runs before any member is set, so
// `recording_` can take the pointer unchecked. The last three dependencies are optional: they stay
// pointers and need a null check before use.
RecordingFinalizer::RecordingFinalizer(Dependencies dependencies)
    : RecordingFinalization(&required(dependencies.recording, "a recording host"))
    , recording_(dependencies.recording)
    , services_(std::move(dependencies.services))
    , pendingMeetings_(required(dependencies.pendingMeetingsModel, "the pending meetings"))
    , noteWriter_(required(dependencies.pendingNoteWriter, "a pending-note writer"))
    , noteFiles_(required(dependencies.noteFiles, "the note-file worker"))
    , notesWindow_(required(dependencies.meetingNotesWindowModel, "the notes window model"))
    , preferences_(required(dependencies.appPreferencesModel, "the preferences"))
    , clock_(required(dependencies.clock, "a clock"))
    , defaults_(required(dependencies.userDefaults, "user defaults"))
    , notifications_(dependencies.systemNotificationController)
    , contextRepository_(dependencies.nuvraContextRepository)
    , nuvraService_(dependencies.nuvraService) {}

// Asks the watches, repairs and prompt runs to stop while the members they may use still exist.
RecordingFinalizer::~RecordingFinalizer() {
    serverNoteWatchTasks_.cancelAll();
    recordingRepairTasks_.cancelAll();
    pendingNuvraTasks_.cancelAll();
}

// Hands `this` to the host in a step apart from the constructor, so the host receives a fully
// built object.
void RecordingFinalizer::install() {
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return;
    }
    host->attachFinalization(this);
}

// Copies of the returned function share one SharedOperation, so all their refreshes go through the
// same `run`. The coroutine reads its captures from the function object, which must therefore
// outlive each task it starts. Errors end here, and awaiting a refresh tells the caller nothing
// about its success.
std::function<QCoro::Task<void>()>
RecordingFinalizer::sharedWorkspaceRefresher(std::function<QCoro::Task<void>()> sync) {
    auto shared = std::make_shared<SharedOperation<void>>();
    return [shared, sync = std::move(sync)]() -> QCoro::Task<void> {
        try {
            co_await shared->run(sync);
        } catch (...) {
            // A failed synchronisation costs one round's news, nothing more.
        }
    };
}

QString RecordingFinalizer::localized(const QString& key) const {
    return LocalizationSupport::localizedString(key, defaults_);
}

QList<ActiveRecordingMarker> RecordingFinalizer::markers() const {
    const RecordingFinalizationHost* const host = recording();
    return host != nullptr ? host->activeRecordingMarkerStore().markers() : QList<ActiveRecordingMarker>{};
}

// Without a host the marker is not written, and the caller is not told.
void RecordingFinalizer::writeMarker(const ActiveRecordingMarker& marker) const {
    if (const RecordingFinalizationHost* const host = recording()) {
        host->activeRecordingMarkerStore().write(marker);
    }
}

std::optional<QString> RecordingFinalizer::ownerID() const {
    const RecordingFinalizationHost* const host = recording();
    return host != nullptr ? host->recordingOwnerID() : std::nullopt;
}

// Like the four accessors after it, this gives an empty function when the host is gone or the
// service was not supplied. Callers must test it before calling. It returns a copy, so a caller
// can hold on to it across a wait without reading `services_` again.
RecordingFinalizationServices::ServerNoteLookup RecordingFinalizer::noteLookup() const {
    return recording() != nullptr ? services_.serverNoteLookup
                                  : RecordingFinalizationServices::ServerNoteLookup{};
}

RecordingFinalizationServices::ServerNoteTitleLookup RecordingFinalizer::titleLookup() const {
    return recording() != nullptr ? services_.serverNoteTitleLookup
                                  : RecordingFinalizationServices::ServerNoteTitleLookup{};
}

RecordingFinalizationServices::ServerFinalizationStatusLookup RecordingFinalizer::statusLookup() const {
    return recording() != nullptr ? services_.serverFinalizationStatusLookup
                                  : RecordingFinalizationServices::ServerFinalizationStatusLookup{};
}

RecordingFinalizationServices::WorkspaceRefresher RecordingFinalizer::workspaceRefresher() const {
    return recording() != nullptr ? services_.workspaceRefresher
                                  : RecordingFinalizationServices::WorkspaceRefresher{};
}

RecordingFinalizationServices::RecordingRepairer RecordingFinalizer::repairer() const {
    return recording() != nullptr ? services_.recordingRepairer
                                  : RecordingFinalizationServices::RecordingRepairer{};
}

std::optional<ActiveRecordingMarker> RecordingFinalizer::markerFor(const QUuid& meetingID) const {
    return RecordingRepairRules::markerFor(markers(), meetingID);
}

bool RecordingFinalizer::ownedByAnotherAccount(const std::optional<ActiveRecordingMarker>& marker) const {
    // A marker that names no owner is not held against any account.
    if (!marker || !marker->ownerID) {
        return false;
    }
    const std::optional<QString> owner = ownerID();
    // Having no current owner counts as a mismatch: a marker of "A" is foreign while the host
    // reports nobody, and foreign to "B", but not to "A".
    return !owner || *owner != *marker->ownerID;
}

bool RecordingFinalizer::isBeingRecorded(const QUuid& meetingID) const {
    const RecordingFinalizationHost* const host = recording();
    return host != nullptr && host->isBeingRecorded(meetingID);
}

void RecordingFinalizer::refreshEntitlementInBackground() const {
    const RecordingFinalizationHost* const host = recording();
    AccountModel* const account = host != nullptr ? host->accountModel() : nullptr;
    if (account == nullptr) {
        return;
    }
    // The task holds a QPointer because the account model may be destroyed before the task gets to
    // run. In that case it ends without a refresh.
    launchTask([account = QPointer(account)]() -> QCoro::Task<void> {
        if (AccountModel* const model = account.get()) {
            co_await model->refreshEntitlement();
        }
    });
}

void RecordingFinalizer::removeContextInBackground(const QUuid& meetingID) const {
    if (contextRepository_ != nullptr) {
        contextRepository_->remove(meetingID);
    }
}

// Finishing a stopped recording

QCoro::Task<void> RecordingFinalizer::finishRecording(RecordingSession session,
                                                      std::optional<QUuid> pendingMeetingID,
                                                      LiveTranscriptionResult liveResult) {
    // The finalizer may be destroyed during either wait below, so `self` is tested after each one
    // before any member is touched.
    const QPointer self(this);
    const QString audioPath = session.finalAudioURL;
    // A recording without a pending meeting still needs an id for its note and log line, so it
    // gets a fresh one. Later steps test `pendingMeetingID` instead, so such a recording has no
    // entry to update and no watch.
    const QUuid meetingID = pendingMeetingID.value_or(QUuid::createUuid());
    const QUuid clientID = clientIDOfFile(audioPath);
    refreshEntitlementInBackground();

    std::optional<PendingNoteResult> saved;
    // The exception is kept for later so that one check of `self` covers both success and failure
    // before either touches a member.
    std::exception_ptr failure;
    try {
        saved = co_await noteWriter_.saveRealtimeTranscript(audioPath, session, liveResult.output,
                                                            liveResult.failureMessage, meetingID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Brings whatever was thrown to one AppError. An AppError keeps its own kind, another
        // standard exception becomes a write failure with its text, and anything else becomes a
        // write failure that names just the note's path.
        std::optional<AppError> error;
        try {
            std::rethrow_exception(failure);
        } catch (const AppError& appError) {
            error = appError;
        } catch (const std::exception& other) {
            error = AppError::fileWriteFailed(QUrl::fromLocalFile(notePathOf(audioPath)),
                                              QString::fromUtf8(other.what()));
        } catch (...) {
            error = AppError::fileWriteFailed(QUrl::fromLocalFile(notePathOf(audioPath)));
        }
        applyPendingNoteFailure(*error, session, pendingMeetingID, liveResult);
        // A failed local save does not end the wait for the server's note. The hold is released
        // here as well, or the host would go on holding a recording that has finished.
        if (pendingMeetingID) {
            releaseFinishingHold(*pendingMeetingID);
            watchForServerNote(*pendingMeetingID, audioPath, false);
        }
        co_return;
    }

    PendingNoteResult result = *saved;
    if (pendingMeetingID) {
        // The runs are read after the save, so those added to the meeting while it was awaited are
        // attached too.
        const QList<ReusablePromptRun> runs = pendingMeetings_.promptRuns(*pendingMeetingID);
        if (!runs.isEmpty()) {
            // The updated result replaces the first one, so the path and transcript stored below
            // are those of the note with its prompt runs.
            result = co_await noteWriter_.attachPromptRuns(runs, result);
            if (!self) {
                co_return;
            }
        }
        // The path is stored before the meeting changes state, so anything that storeTranscript
        // sets off already finds it.
        pendingPromptTranscriptPaths_.insert(*pendingMeetingID, result.transcriptURL.toLocalFile());
        pendingMeetings_.storeTranscript(result.transcript, result.speakerTurns, result.errorNote,
                                         PendingMeetingState::awaitingServerNote, *pendingMeetingID);
    }
    applyPendingNoteSaved(result.errorNote);
    // The meeting id is logged in upper case and the client id in lower case, so a search must use
    // the matching form. `interrupted=true` means that live transcription reported a failure
    // although the note was saved.
    lifecycleLog().info(QStringLiteral("recording.awaiting_server_note meeting_id=") + upper(meetingID) +
                        QStringLiteral(" client_id=") + clientID.toString(QUuid::WithoutBraces).toLower() +
                        QStringLiteral(" chars=") + QString::number(grapheme::length(result.transcript)) +
                        QStringLiteral(" interrupted=") +
                        (liveResult.failureMessage ? QStringLiteral("true") : QStringLiteral("false")));
    // The hold ends only once the transcript is in the meeting, and the watch starts after that.
    if (pendingMeetingID) {
        releaseFinishingHold(*pendingMeetingID);
        watchForServerNote(*pendingMeetingID, audioPath, false);
    }
}

void RecordingFinalizer::releaseFinishingHold(const QUuid& meetingID) const {
    if (RecordingFinalizationHost* const host = recording()) {
        host->endFinishingHold(meetingID);
    }
}

void RecordingFinalizer::applyPendingNoteSaved(const std::optional<QString>& errorNote) {
    if (RecordingFinalizationHost* const host = recording()) {
        host->pendingNoteSaved(errorNote);
    }
}

// Reports a failed save in two places: the host gets the error with a retry, and the pending
// meeting, if there is one, is marked failed. The retry carries the session, the meeting id and
// the live result, so it can run finishRecording again from the same input. Without a host neither
// place is updated.
void RecordingFinalizer::applyPendingNoteFailure(const AppError& error, const RecordingSession& session,
                                                 const std::optional<QUuid>& pendingMeetingID,
                                                 const LiveTranscriptionResult& liveResult) {
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return;
    }
    lifecycleLog().error(QStringLiteral("recording.pending_note_failed error=") +
                         error.errorDescription(defaults_));
    const RecordingError shown = RecordingError::from(error, defaults_);
    host->pendingNoteSaveFailed(shown,
                                RetryableOperation::finishRecording(session, pendingMeetingID, liveResult));
    if (pendingMeetingID) {
        pendingMeetings_.updateState(PendingMeetingState::failed, *pendingMeetingID, shown.message,
                                     PendingMeetingFailureRecovery::retrySave, false);
        // Selected after the state change, so the meeting is already marked failed when it comes
        // to the front.
        pendingMeetings_.selectMeeting(*pendingMeetingID);
    }
}

// Server recordings refresh and dismissal

QCoro::Task<void> RecordingFinalizer::refreshServerRecordings() {
    const RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        co_return;
    }
    // The ids are collected before the wait, and as a set, so two markers of the same audio file
    // count once. With no markers the refresh still runs, with an empty set.
    QSet<QUuid> clientIDs;
    for (const ActiveRecordingMarker& marker : host->activeRecordingMarkerStore().markers()) {
        clientIDs.insert(clientIDOfFile(marker.audioPath));
    }
    co_await pendingMeetings_.refreshServerRecordings(clientIDs);
}

// Removes every trace of a pending recording that is kept here. The host is checked first, so
// without one nothing is changed and the dismissal is never half done.
void RecordingFinalizer::dismissPendingRecording(const QUuid& meetingID) {
    RecordingFinalizationHost* const host = recording();
    if (host == nullptr) {
        return;
    }
    // The repair is told to stop before the marker it was started from is removed.
    recordingRepairTasks_.cancel(meetingID);

    // The client id has to be found before the removals below, which delete both of its sources.
    // The marker is consulted when the meeting is not in the list.
    std::optional<QUuid> clientID;
    if (const std::optional<PendingMeeting> meeting = pendingMeetings_.meeting(meetingID)) {
        clientID = meeting->clientID();
    } else if (const std::optional<ActiveRecordingMarker> marker = markerFor(meetingID)) {
        clientID = clientIDOfFile(marker->audioPath);
    }
    if (clientID) {
        pendingMeetings_.dismissRecording(*clientID);
    }

    // Only a meeting with a watch lowers the count, so dismissing one without a watch leaves the
    // others' number alone. A count of 2 becomes 1 and the phase stays, 1 becomes 0 and clears it,
    // and 0 stays 0.
    if (serverNoteWatchTasks_.contains(meetingID)) {
        serverNoteWatchTasks_.cancel(meetingID);
        RecordingStatusModel& status = host->recordingStatusModel();
        const int count = std::max(0, status.activeTranscriptionCount() - 1);
        status.setActiveTranscriptionCount(count);
        if (count == 0) {
            status.setBackgroundProcessingPhase(std::nullopt);
        }
    }
    // With its marker gone, the recording's client id is no longer passed on by
    // refreshServerRecordings.
    host->activeRecordingMarkerStore().remove(meetingID);
    pendingMeetings_.removeMeeting(meetingID);
    pendingPromptTranscriptPaths_.remove(meetingID);
    // Withdraws the failure that applyPendingNoteFailure may have given the host, so that no retry
    // is left for a dismissed meeting.
    clearPendingNoteFailure(meetingID);
    removeContextInBackground(meetingID);
    lifecycleLog().info(QStringLiteral("recording.pending_dismissed meeting_id=") + upper(meetingID));
}

void RecordingFinalizer::clearPendingNoteFailure(const QUuid& meetingID) {
    if (RecordingFinalizationHost* const host = recording()) {
        host->clearPendingNoteSaveFailure(meetingID);
    }
}

} // namespace corvel
