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
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingViewModel.h"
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

template <typename T>
T& required(T* pointer, const char* name) {
    if (pointer == nullptr) {
        throw std::invalid_argument(std::string("RecordingFinalizer needs ") + name);
    }
    return *pointer;
}

} // namespace

RecordingFinalizer::RecordingFinalizer(Dependencies dependencies)
    : QObject(&required(dependencies.viewModel, "a view model"))
    , viewModel_(dependencies.viewModel)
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

RecordingFinalizer::~RecordingFinalizer() {
    serverNoteWatchTasks_.cancelAll();
    recordingRepairTasks_.cancelAll();
    pendingNuvraTasks_.cancelAll();
}

void RecordingFinalizer::install() {
    RecordingViewModel* const vm = viewModel();
    if (vm == nullptr) {
        return;
    }
    const QPointer self(this);
    vm->setFinishRecordingHandler([self](RecordingSession session, std::optional<QUuid> pendingMeetingID,
                                         LiveTranscriptionResult liveResult) -> QCoro::Task<void> {
        if (RecordingFinalizer* const finalizer = self.get()) {
            co_await finalizer->finishRecording(std::move(session), pendingMeetingID, std::move(liveResult));
        }
    });
    vm->setReconcileHandler([self]() -> QCoro::Task<void> {
        if (RecordingFinalizer* const finalizer = self.get()) {
            co_await finalizer->reconcilePendingRecordings();
        }
    });
}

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
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr ? vm->activeRecordingMarkerStore().markers() : QList<ActiveRecordingMarker>{};
}

void RecordingFinalizer::writeMarker(const ActiveRecordingMarker& marker) const {
    if (const RecordingViewModel* const vm = viewModel()) {
        vm->activeRecordingMarkerStore().write(marker);
    }
}

std::optional<QString> RecordingFinalizer::ownerID() const {
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr ? vm->recordingOwnerID() : std::nullopt;
}

RecordingViewModel::ServerNoteLookup RecordingFinalizer::noteLookup() const {
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr ? vm->serverNoteLookup() : RecordingViewModel::ServerNoteLookup{};
}

RecordingViewModel::ServerNoteTitleLookup RecordingFinalizer::titleLookup() const {
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr ? vm->serverNoteTitleLookup() : RecordingViewModel::ServerNoteTitleLookup{};
}

RecordingViewModel::ServerFinalizationStatusLookup RecordingFinalizer::statusLookup() const {
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr ? vm->serverFinalizationStatusLookup()
                         : RecordingViewModel::ServerFinalizationStatusLookup{};
}

RecordingViewModel::WorkspaceRefresher RecordingFinalizer::workspaceRefresher() const {
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr ? vm->workspaceRefresher : RecordingViewModel::WorkspaceRefresher{};
}

RecordingViewModel::RecordingRepairer RecordingFinalizer::repairer() const {
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr ? vm->recordingRepairer : RecordingViewModel::RecordingRepairer{};
}

std::optional<ActiveRecordingMarker> RecordingFinalizer::markerFor(const QUuid& meetingID) const {
    return RecordingRepairRules::markerFor(markers(), meetingID);
}

bool RecordingFinalizer::ownedByAnotherAccount(const std::optional<ActiveRecordingMarker>& marker) const {
    if (!marker || !marker->ownerID) {
        return false;
    }
    const std::optional<QString> owner = ownerID();
    return !owner || *owner != *marker->ownerID;
}

bool RecordingFinalizer::isBeingRecorded(const QUuid& meetingID) const {
    const RecordingViewModel* const vm = viewModel();
    return vm != nullptr && vm->isBeingRecorded(meetingID);
}

void RecordingFinalizer::refreshEntitlementInBackground() const {
    const RecordingViewModel* const vm = viewModel();
    AccountModel* const account = vm != nullptr ? vm->accountModel() : nullptr;
    if (account == nullptr) {
        return;
    }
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
    const QPointer self(this);
    const QString audioPath = session.finalAudioURL;
    const QUuid meetingID = pendingMeetingID.value_or(QUuid::createUuid());
    const QUuid clientID = clientIDOfFile(audioPath);
    refreshEntitlementInBackground();

    std::optional<PendingNoteResult> saved;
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
        if (pendingMeetingID) {
            releaseFinishingHold(*pendingMeetingID);
            watchForServerNote(*pendingMeetingID, audioPath, false);
        }
        co_return;
    }

    PendingNoteResult result = *saved;
    if (pendingMeetingID) {
        const QList<ReusablePromptRun> runs = pendingMeetings_.promptRuns(*pendingMeetingID);
        if (!runs.isEmpty()) {
            result = co_await noteWriter_.attachPromptRuns(runs, result);
            if (!self) {
                co_return;
            }
        }
        pendingPromptTranscriptPaths_.insert(*pendingMeetingID, result.transcriptURL.toLocalFile());
        pendingMeetings_.storeTranscript(result.transcript, result.speakerTurns, result.errorNote,
                                         PendingMeetingState::awaitingServerNote, *pendingMeetingID);
    }
    applyPendingNoteSaved(result.errorNote);
    lifecycleLog().info(QStringLiteral("recording.awaiting_server_note meeting_id=") + upper(meetingID) +
                        QStringLiteral(" client_id=") + clientID.toString(QUuid::WithoutBraces).toLower() +
                        QStringLiteral(" chars=") + QString::number(grapheme::length(result.transcript)) +
                        QStringLiteral(" interrupted=") +
                        (liveResult.failureMessage ? QStringLiteral("true") : QStringLiteral("false")));
    if (pendingMeetingID) {
        releaseFinishingHold(*pendingMeetingID);
        watchForServerNote(*pendingMeetingID, audioPath, false);
    }
}

void RecordingFinalizer::releaseFinishingHold(const QUuid& meetingID) const {
    if (RecordingViewModel* const vm = viewModel()) {
        vm->endFinishingHold(meetingID);
    }
}

void RecordingFinalizer::applyPendingNoteSaved(const std::optional<QString>& errorNote) {
    RecordingViewModel* const vm = viewModel();
    if (vm == nullptr || vm->hasStickyTranscriptionFailure()) {
        return;
    }
    RecordingStatusModel& status = vm->recordingStatusModel();
    status.setRecordingError(std::nullopt);
    vm->setPendingRetryOperation(std::nullopt);
    status.setErrorMessage(errorNote);
    if (status.state() != RecordingState::recording) {
        status.setState(RecordingState::idle);
    }
}

void RecordingFinalizer::applyPendingNoteFailure(const AppError& error, const RecordingSession& session,
                                                 const std::optional<QUuid>& pendingMeetingID,
                                                 const LiveTranscriptionResult& liveResult) {
    RecordingViewModel* const vm = viewModel();
    if (vm == nullptr) {
        return;
    }
    lifecycleLog().error(QStringLiteral("recording.pending_note_failed error=") +
                         error.errorDescription(defaults_));
    vm->setHasStickyTranscriptionFailure(true);
    RecordingStatusModel& status = vm->recordingStatusModel();
    const RecordingError shown = RecordingError::from(error, defaults_);
    status.setRecordingError(shown);
    vm->setPendingRetryOperation(RetryableOperation::finishRecording(session, pendingMeetingID, liveResult));
    status.setErrorMessage(shown.message);
    if (pendingMeetingID) {
        pendingMeetings_.updateState(PendingMeetingState::failed, *pendingMeetingID, shown.message,
                                     PendingMeetingFailureRecovery::retrySave, false);
        pendingMeetings_.selectMeeting(*pendingMeetingID);
    }
    if (status.state() != RecordingState::recording) {
        status.setState(RecordingState::error);
    }
}

// Server recordings refresh and dismissal

QCoro::Task<void> RecordingFinalizer::refreshServerRecordings() {
    const RecordingViewModel* const vm = viewModel();
    if (vm == nullptr) {
        co_return;
    }
    QSet<QUuid> clientIDs;
    for (const ActiveRecordingMarker& marker : vm->activeRecordingMarkerStore().markers()) {
        clientIDs.insert(clientIDOfFile(marker.audioPath));
    }
    co_await pendingMeetings_.refreshServerRecordings(clientIDs);
}

void RecordingFinalizer::dismissPendingRecording(const QUuid& meetingID) {
    RecordingViewModel* const vm = viewModel();
    if (vm == nullptr) {
        return;
    }
    recordingRepairTasks_.cancel(meetingID);

    std::optional<QUuid> clientID;
    if (const std::optional<PendingMeeting> meeting = pendingMeetings_.meeting(meetingID)) {
        clientID = meeting->clientID();
    } else if (const std::optional<ActiveRecordingMarker> marker = markerFor(meetingID)) {
        clientID = clientIDOfFile(marker->audioPath);
    }
    if (clientID) {
        pendingMeetings_.dismissRecording(*clientID);
    }

    if (serverNoteWatchTasks_.contains(meetingID)) {
        serverNoteWatchTasks_.cancel(meetingID);
        RecordingStatusModel& status = vm->recordingStatusModel();
        const int count = std::max(0, status.activeTranscriptionCount() - 1);
        status.setActiveTranscriptionCount(count);
        if (count == 0) {
            status.setBackgroundProcessingPhase(std::nullopt);
        }
    }
    vm->activeRecordingMarkerStore().remove(meetingID);
    pendingMeetings_.removeMeeting(meetingID);
    pendingPromptTranscriptPaths_.remove(meetingID);
    clearPendingNoteFailure(meetingID);
    removeContextInBackground(meetingID);
    lifecycleLog().info(QStringLiteral("recording.pending_dismissed meeting_id=") + upper(meetingID));
}

void RecordingFinalizer::clearPendingNoteFailure(const QUuid& meetingID) {
    RecordingViewModel* const vm = viewModel();
    if (vm == nullptr) {
        return;
    }
    const std::optional<RetryableOperation>& operation = vm->pendingRetryOperation();
    const RetryableOperation::FinishRecording* finishing = operation ? operation->finishing() : nullptr;
    if (finishing == nullptr || finishing->pendingMeetingID != meetingID) {
        return;
    }
    vm->setHasStickyTranscriptionFailure(false);
    vm->setPendingRetryOperation(std::nullopt);
    RecordingStatusModel& status = vm->recordingStatusModel();
    status.setRecordingError(std::nullopt);
    status.setErrorMessage(std::nullopt);
    if (status.state() == RecordingState::error) {
        status.setState(RecordingState::idle);
    }
}

} // namespace corvel
