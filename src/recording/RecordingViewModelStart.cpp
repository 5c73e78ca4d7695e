// The start side of the recording view model: the gate, live transcription, the recorder, the pending
// meeting, the marker and the limits, and the way back out when the account changes meanwhile.

#include "recording/RecordingViewModel.h"

#include "account/AccountModel.h"
#include "api/APIEntitlement.h"
#include "audio/PermissionManager.h"
#include "audio/RecordingSourceMuteModel.h"
#include "audio/ScreenCaptureRecorderError.h"
#include "audio/TapRecorderError.h"
#include "foundation/AppLogger.h"
#include "foundation/AppTelemetry.h"
#include "foundation/AsyncClock.h"
#include "foundation/FilePaths.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/MeetingDetectionControlling.h"
#include "recording/PendingMeetingsTracking.h"
#include "recording/RecordingControllerError.h"
#include "recording/RecordingStatusModel.h"
#include "transcription/LiveTranscriptionController.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionContext.h"

#include <QFileInfo>

namespace corvel {
namespace {

Logger lifecycleLog() {
    return AppLogger::lifecycle();
}

// The text a failed recorder start shows.
QString describe(const std::exception_ptr& error, const UserDefaults& defaults) {
    // Rethrowing is how a stored exception_ptr is examined by type. The first matching handler
    // wins, so the specific types have to stand before std::exception; anything not derived from
    // it ends in the localized fallback.
    try {
        std::rethrow_exception(error);
    } catch (const RecordingControllerError& e) {
        return e.errorDescription(defaults);
    } catch (const TapRecorderError& e) {
        return e.description();
    } catch (const ScreenCaptureRecorderError& e) {
        return e.description();
    } catch (const FilePaths::FileError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return LocalizationSupport::localizedString(QStringLiteral("error_unknown"), defaults);
    }
}

} // namespace

// Any state other than recording leads to a start, including error, so the same control retries
// after a failure. A toggle during a start in progress is turned away inside startRecording.
void RecordingViewModel::toggleRecording() {
    lifecycleLog().info(QStringLiteral("Toggle recording - current state: ") + rawValue(status_.state()));
    const QPointer self(this);
    if (status_.state() == RecordingState::recording) {
        launch([self]() -> QCoro::Task<void> {
            if (RecordingViewModel* const vm = self.get()) {
                co_await vm->stopRecording();
            }
        });
        return;
    }
    launch([self]() -> QCoro::Task<void> {
        if (RecordingViewModel* const vm = self.get()) {
            co_await vm->startRecording();
        }
    });
}

// startRecording returns nothing and reports through the status, so the result is read from the
// state afterwards. If a recording was already running, the start returns at once and this yields
// true. If the view model is destroyed meanwhile, it yields false without touching members.
QCoro::Task<bool> RecordingViewModel::startNewRecording() {
    const QPointer self(this);
    co_await startRecording();
    if (!self) {
        co_return false;
    }
    co_return status_.state() == RecordingState::recording;
}

QCoro::Task<bool> RecordingViewModel::startRecordingFromMeetingDetectionPrompt() {
    const QPointer self(this);
    if (detection_ != nullptr) {
        // Outstanding prompt withdrawals are completed and the prompt is cleared before the start
        // can suspend, so the prompt is gone even if the start then fails.
        for (const QString& bundleID : detection_->pendingPromptWithdrawals()) {
            detection_->completePromptWithdrawal(bundleID, false);
        }
        detection_->clearPrompt();
    }
    co_await startRecording();
    if (!self) {
        co_return false;
    }
    co_return status_.state() == RecordingState::recording;
}

// Compares the present owner with the one the gate admitted. Nothing returned means no change, and
// two absent owners count as equal. Admitted as A and now signed out, it logs the abort and
// returns the message to show. startRecording repeats it at several points because the account can
// change while it is suspended.
std::optional<QString>
RecordingViewModel::accountChangeDuringRecordingStart(const std::optional<QString>& admittedOwnerID) const {
    if (recordingOwnerID() == admittedOwnerID) {
        return std::nullopt;
    }
    lifecycleLog().notice(QStringLiteral("recording.start_aborted reason=account_changed"));
    return localized(QStringLiteral("recording_start_account_changed"));
}

// Exit for failures before live transcription and the recorder have started, when there is nothing
// to undo. Without a failure value the start failure stays empty, as startRecording left it.
void RecordingViewModel::failStart(const QString& message, std::optional<RecordingStartFailure> failure) {
    status_.setErrorMessage(message);
    if (failure) {
        status_.setStartFailure(failure);
    }
    status_.setState(RecordingState::error);
    // If this flag stayed set, later starts would return at the first guard of startRecording.
    isStartingRecording_ = false;
}

// Runs the start in stages, each undoing more when it fails: first only a message, then cancelling
// live transcription, then stopping the recorder. The view model may be destroyed at any
// suspension, so self is tested after each co_await before a member is used.
QCoro::Task<void> RecordingViewModel::startRecording() {
    if (status_.state() == RecordingState::recording || isStartingRecording_) {
        co_return;
    }
    const QPointer self(this);
    // Set before the first suspension, so a second call that arrives while this one waits is
    // turned away.
    isStartingRecording_ = true;
    ++startGeneration_;
    refreshRecordingsFolderState();

    // Leftovers of the previous attempt are cleared before anything can fail, so an error seen
    // afterwards belongs to this attempt.
    status_.setErrorMessage(std::nullopt);
    status_.setRecordingError(std::nullopt);
    status_.setStartFailure(std::nullopt);
    status_.setStopNotice(std::nullopt);
    hasStickyTranscriptionFailure_ = false;

    // While the account status is still being checked, the gate would judge an unfinished answer,
    // so that check is awaited first.
    if (AccountModel* const account = account_.get();
        account != nullptr && account->status().kind() == AccountModel::Status::Kind::checking) {
        co_await account->start();
        if (!self) {
            co_return;
        }
    }

    // The gate.
    const RecordingAuthorization authorization = currentAuthorization();
    switch (authorization.kind()) {
    case RecordingAuthorization::Kind::quotaExceeded: {
        // The lock message needs an entitlement and may be absent even then; in both cases the
        // monthly limit text is shown.
        const auto lock = authorization.entitlement()
                              ? authorization.entitlement()->quotaLockMessage(defaults_, clock_.now())
                              : std::nullopt;
        failStart(lock.value_or(localized(QStringLiteral("quota_monthly_limit_reached"))), std::nullopt);
        co_return;
    }
    case RecordingAuthorization::Kind::signedOut:
        failStart(localized(QStringLiteral("error_signed_out")), RecordingStartFailure::refused);
        co_return;
    case RecordingAuthorization::Kind::graceExpired:
        failStart(localized(QStringLiteral("account_grace_expired")), RecordingStartFailure::refused);
        co_return;
    case RecordingAuthorization::Kind::allowed:
        // Only a known entitlement without realtime refuses the start. With none at hand, the
        // allowed decision stands.
        if (authorization.entitlement() && !authorization.entitlement()->limits.realtimeEnabled) {
            failStart(localized(QStringLiteral("recording_realtime_unavailable_plan")),
                      RecordingStartFailure::refused);
            co_return;
        }
        break;
    }

    // Taken right after the gate with no suspension in between, so this is the owner the gate
    // judged. Later checks and the marker use this value, not the current account.
    const std::optional<QString> admittedOwnerID = recordingOwnerID();
    std::optional<APIEntitlement> entitlement;
    if (AccountModel* const account = account_.get()) {
        // Fetched before the recorder runs and used after it has started, for the duration limit
        // and the quota warnings. The wait can span an account change, hence the check that
        // follows.
        entitlement = co_await account->bestKnownEntitlement();
        if (!self) {
            co_return;
        }
    }
    if (const auto changed = accountChangeDuringRecordingStart(admittedOwnerID)) {
        failStart(*changed, std::nullopt);
        co_return;
    }

    if (detection_ != nullptr) {
        detection_->handleRecordingStarted();
    }
    // An earlier live session is ended before the new one starts further down.
    co_await liveTranscription_->cancel();
    if (!self) {
        co_return;
    }
    // Mutes do not carry over: a recording begins with both sources audible, even if the last one
    // ended muted.
    if (mute_.snapshot().systemAudioMuted || mute_.snapshot().microphoneMuted) {
        mute_.update(false, false);
    }

    // The callable is copied into the coroutine, so it stays alive during the await even if the
    // view model is destroyed.
    const MicrophoneAccessCheck checkMicrophone = microphoneAccess_;
    const bool microphoneGranted = co_await checkMicrophone();
    if (!self) {
        co_return;
    }
    permissionManager_.setHasMicrophonePermission(microphoneGranted);
    if (!microphoneGranted) {
        failStart(localized(QStringLiteral("microphone_access_denied")),
                  RecordingStartFailure::microphoneDenied);
        co_return;
    }
    if (permissionManager_.isProbingAudioCapture()) {
        // Right after launch the sound server may not have answered the capture probe yet: its
        // answer, not the "not granted" it starts from, decides.
        co_await permissionManager_.audioCaptureProbeAnswered();
        if (!self) {
            co_return;
        }
    }
    // Comes after the microphone check, so when both permissions are missing the user is told
    // about the microphone.
    if (!canRecord()) {
        failStart(localized(QStringLiteral("audio_capture_permission_error")),
                  RecordingStartFailure::capturePermissionMissing);
        co_return;
    }

    // One id serves two purposes: its lower-case text is the base name given to the recorder, and
    // the id itself is passed to live transcription.
    const QUuid recordingID = QUuid::createUuid();
    const QString baseName = text::uuidText(recordingID, text::LetterCase::Lower);
    std::optional<ScheduledMeeting> event;
    if (scheduledMeetingProvider_) {
        event = scheduledMeetingProvider_(clock_.now());
    }
    if (const auto changed = accountChangeDuringRecordingStart(admittedOwnerID)) {
        failStart(*changed, std::nullopt);
        co_return;
    }

    // A title of only blanks counts as none. The recorder then gets no title, while live
    // transcription gets "Meeting - " followed by the time.
    const std::optional<QString> plannedTitle =
        event ? text::trimmedNonEmpty(QStringView(event->title)) : std::nullopt;
    const QStringList attendeeNames = event ? event->attendeeNames : QStringList();
    std::optional<LiveTranscriptionController::AudioSink> sink;
    if (shouldStartLiveTranscription()) {
        const std::optional<TranscriptionContext> context =
            event ? TranscriptionContext::fromPlannedTitle(event->title, event->attendeeNames) : std::nullopt;
        const QString title = plannedTitle.value_or(QStringLiteral("Meeting - ") +
                                                    pendingMeetings_.formattedTime(clock_.now()));
        // Started before the recorder, because the sink it returns is the recorder's chunk
        // callback and has to be there when recording starts.
        sink = co_await liveTranscription_->start(kLiveSampleRate, recordingID, context, title);
        if (!self) {
            co_return;
        }
    } else {
        // Without live transcription nothing else here replaces the previous recording's
        // transcript, so it is reset.
        transcript_.reset();
    }
    // Live transcription may be running by now, so it is cancelled before the error is shown,
    // which failStart would not do.
    if (const auto changed = accountChangeDuringRecordingStart(admittedOwnerID)) {
        co_await liveTranscription_->cancel();
        if (!self) {
            co_return;
        }
        status_.setErrorMessage(*changed);
        resetRecordingDurationGuard();
        status_.setState(RecordingState::error);
        isStartingRecording_ = false;
        co_return;
    }

    // Takes the tap out of the permission manager for the recorder. It has to be handed back with
    // holdReusedTapID, as the failure path below and abandonRecordingStartedByAnotherAccount do.
    const uint32_t tapID = permissionManager_.takePermissionTapID();
    const AudioQuality quality = audioQuality();
    AudioRecorder::ChunkCallback onAudioChunk;
    if (sink) {
        onAudioChunk = *sink;
    }
    RecordingSession session;
    // The error is stored and handled after the catch block, because C++ does not allow co_await
    // inside a handler and the clean-up has to await.
    std::exception_ptr startError;
    try {
        auto starting = recordingController_->startRecording(quality, tapID, baseName, plannedTitle,
                                                             attendeeNames, std::move(onAudioChunk));
        session = co_await std::move(starting);
    } catch (...) {
        startError = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (startError) {
        // Whatever the failed recorder left of the tap goes back to the permission manager, which
        // holds it for the next start (a tap that is gone is replaced there).
        permissionManager_.holdReusedTapID(tapID);
        co_await liveTranscription_->cancel();
        if (!self) {
            co_return;
        }
        status_.setErrorMessage(text::fillPlaceholders(localized(QStringLiteral("recording_start_failed")),
                                                       {describe(startError, defaults_)}));
        status_.setStartFailure(RecordingStartFailure::refused);
        resetRecordingDurationGuard();
        status_.setState(RecordingState::error);
        isStartingRecording_ = false;
        co_return;
    }
    recorderStartedUptime_ = clock_.uptime();
    if (sink) {
        liveTranscription_->readBacklog(session.recordURL);
    }
    // The recorder is running at this point, so a changed account means stopping it and keeping
    // its audio for the admitted owner. No co_await follows this block in the method, so this is
    // the last check needed.
    if (const auto changed = accountChangeDuringRecordingStart(admittedOwnerID)) {
        co_await abandonRecordingStartedByAnotherAccount(session, admittedOwnerID);
        if (!self) {
            co_return;
        }
        status_.setErrorMessage(*changed);
        status_.setState(RecordingState::error);
        isStartingRecording_ = false;
        co_return;
    }

    // The meeting is created first because the marker stores its id.
    const QUuid pendingMeetingID = pendingMeetings_.createMeeting(session);
    activePendingMeetingID_ = pendingMeetingID;
    writeMarker(session, pendingMeetingID, admittedOwnerID);

    // The order matters: the reset empties the limit and the warning session, which are then
    // filled, and the stop is scheduled further down from the filled limit.
    resetRecordingDurationGuard();
    activeRecordingDurationLimit_ = recordingDurationLimit(entitlement, clock_.now());
    if (entitlement) {
        quotaWarningSession_ =
            RecordingQuotaWarningSession::make(*entitlement, QUuid::createUuid(), clock_.now());
    } else {
        quotaWarningSession_.reset();
    }
    // The limit and failure handlers return early in any other state, so the state changes before
    // the timer is armed and before a terminal failure is passed on.
    status_.setState(RecordingState::recording);
    AppTelemetry::shared().record(AppTelemetryEvent::recordingStarted);
    scheduleMaximumRecordingDurationStop();
    announce(localized(QStringLiteral("accessibility_recording_started")));
    // A failure during the start was ignored by its handler because the state was not yet
    // recording; here it is caught up with and stops the new recording.
    if (liveTranscription_->terminalFailureMessage()) {
        handleLiveTranscriptionTerminalFailure(clock_.now());
    }
    isStartingRecording_ = false;
}

void RecordingViewModel::writeMarker(const RecordingSession& session, const QUuid& meetingID,
                                     const std::optional<QString>& ownerID) const {
    markerStore_->write(ActiveRecordingMarker::forSession(session, meetingID, ownerID));
}

// Undoes a start whose account changed after the recorder came up: cancels live transcription,
// stops the recorder, hands back the tap and writes a marker for the audio. It creates no pending
// meeting, so the marker gets a fresh id. The caller sets the error and the state.
QCoro::Task<void>
RecordingViewModel::abandonRecordingStartedByAnotherAccount(RecordingSession session,
                                                            std::optional<QString> ownerID) {
    const QPointer self(this);
    co_await liveTranscription_->cancel();
    if (!self) {
        co_return;
    }
    auto stopping = recordingController_->stopRecording();
    const RecordingController::StopResult stopped = co_await std::move(stopping);
    if (!self) {
        co_return;
    }
    permissionManager_.holdReusedTapID(stopped.reusedTapID);
    // The stop result may carry no session; the one returned by the start then describes the
    // recording.
    const RecordingSession kept = stopped.session.value_or(session);
    const QUuid markerID = QUuid::createUuid();
    // Written under the owner admitted at the start, so the audio is not attributed to the account
    // that is current now.
    writeMarker(kept, markerID, ownerID);
    activePendingMeetingID_.reset();
    lifecycleLog().notice(QStringLiteral("recording.start_abandoned reason=account_changed meeting_id=") +
                          text::uuidText(markerID) + QStringLiteral(" file=") +
                          QFileInfo(kept.recordURL).fileName());
}

// Toggles from the current snapshot and ignores calls outside a recording. The same value goes to
// the mute model and to the recorder, which keeps the shown state and the recorded audio in step;
// no value is passed for system audio.
void RecordingViewModel::toggleMicrophoneMute() {
    if (status_.state() != RecordingState::recording) {
        return;
    }
    const bool muted = !mute_.snapshot().microphoneMuted;
    mute_.update(std::nullopt, muted);
    recordingController_->setSourceMuted(muted, RecordingAudioSource::microphone);
    announce(localized(muted ? QStringLiteral("accessibility_microphone_muted")
                             : QStringLiteral("accessibility_microphone_unmuted")));
}

} // namespace corvel
