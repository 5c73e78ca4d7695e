// The stop side of the recording view model: the recorder stop, the tap hand-back, the three outcomes
// (session lost, too short, kept) and the hand-off of a kept recording to its note finalisation.

#include "recording/RecordingViewModel.h"

#include "assistant/NuvraContextRepository.h"
#include "audio/PermissionManager.h"
#include "audio/RecordingSourceMuteModel.h"
#include "foundation/AppLogger.h"
#include "foundation/AppTelemetry.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/MeetingDetectionControlling.h"
#include "recording/PendingMeetingsTracking.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingStatusModel.h"
#include "transcription/LiveTranscriptionController.h"
#include "transcription/RecordingTranscriptModel.h"

#include <QFile>
#include <QFileInfo>

namespace corvel {
namespace {

Logger lifecycleLog() {
    return AppLogger::lifecycle();
}

} // namespace

using RecordingClientID::clientIDOfFile;

// Counts stops rather than holding a plain flag, since a second stop can begin while an earlier
// one is still awaiting its hand-off. Two overlapping stops take the count from 0 to 2; the first
// to end leaves 1 and the flag set, the second reaches 0 and clears it.
void RecordingViewModel::beginFinalizing() {
    ++runningStops_;
    status_.setIsFinalizingRecording(true);
}

// The floor at 0 matters for an unmatched call: from -1, two overlapping stops would reach only 1,
// and the first of them to end would clear the flag while the other still ran.
void RecordingViewModel::endFinalizing() {
    // Only the last of overlapping stops clears the flag: the updater must not relaunch while an
    // earlier recording is still being handed on.
    runningStops_ = std::max(0, runningStops_ - 1);
    status_.setIsFinalizingRecording(runningStops_ > 0);
}

void RecordingViewModel::unmuteSources() {
    if (mute_.snapshot().systemAudioMuted || mute_.snapshot().microphoneMuted) {
        mute_.update(false, false);
    }
}

// Works in two halves. Up to the return to idle it holds isStoppingRecording_, so no second stop
// can enter; after that a new recording may start while this one is handed on, so the rest relies
// on local copies of the session, meeting ID and times instead of members the new run may
// overwrite.
QCoro::Task<void> RecordingViewModel::stopRecording() {
    if (status_.state() != RecordingState::recording || isStoppingRecording_) {
        co_return;
    }
    // The view model can be destroyed while this coroutine is suspended, so self is checked after
    // an await before members are touched again.
    const QPointer self(this);
    isStoppingRecording_ = true;
    beginFinalizing();
    maximumRecordingDurationTask_.cancel();
    maximumRecordingDurationTask_ = {};
    quotaWarningSession_.reset();
    if (detection_ != nullptr) {
        detection_->handleRecordingStopped();
    }

    const QDateTime stoppedAt = clock_.now();
    std::optional<QString> markerOwnerID;
    // The marker is looked up before the first suspension, while activePendingMeetingID_ still
    // names this recording. With no pending meeting or no matching marker the owner stays empty:
    // summary discovery is then skipped, and a discard falls back to the current account.
    if (activePendingMeetingID_) {
        for (const ActiveRecordingMarker& marker : markerStore_->markers()) {
            if (marker.meetingID == *activePendingMeetingID_) {
                markerOwnerID = marker.ownerID;
                break;
            }
        }
    }
    // Both times are captured before the recorder is awaited, so its shutdown does not count as
    // recorded time. Started at 100 s, stopped at 103 s and returned at 105 s gives 3 s, not 5 s.
    const std::chrono::nanoseconds stopUptime = clock_.uptime();
    const std::chrono::nanoseconds startedUptime = recorderStartedUptime_;

    auto stopping = recordingController_->stopRecording();
    const RecordingController::StopResult stopped = co_await std::move(stopping);
    if (!self) {
        co_return;
    }
    // Handed over before the session is examined, so the tap is held even when the session turns
    // out to be lost.
    permissionManager_.holdReusedTapID(stopped.reusedTapID);

    if (!stopped.session) {
        co_await handleLostSession();
        if (RecordingViewModel* const vm = self.get()) {
            endFinalizing();
        }
        co_return;
    }
    const RecordingSession session = *stopped.session;
    // Measured on the uptime clock from the recorder's start to the moment the stop began.
    const double elapsed = std::chrono::duration<double>(stopUptime - startedUptime).count();
    // The comparison is strict: a recording of exactly the minimum length is kept.
    if (elapsed < kMinimumRecordingDuration) {
        // The account the run was recorded for is the one whose listing may name it; without a
        // marker, the account signed in now. Named before it is awaited: g++ 12 destroys a temporary
        // written inside co_await twice.
        const std::optional<QString> discardOwnerID = markerOwnerID ? markerOwnerID : recordingOwnerID();
        auto discarding = discardTooShortRecording(session, elapsed, discardOwnerID);
        co_await std::move(discarding);
        if (RecordingViewModel* const vm = self.get()) {
            endFinalizing();
        }
        co_return;
    }

    const QUuid clientID = clientIDOfFile(session.finalAudioURL);
    if (markerOwnerID) {
        // Discovery starts only if the account signed in now is still the one the marker names;
        // after an account switch during the recording it is skipped.
        if (const auto owner = recordingOwnerID(); owner && *owner == *markerOwnerID) {
            status_.beginSummaryDiscovery(clientID, *markerOwnerID, stopUptime);
        }
    }
    AppTelemetry::shared().record(AppTelemetryEvent::recordingStopped);
    // Emptying the member frees it for the next recording. The ID moves into finishingMeetingIDs_
    // with no suspension in between, so the meeting is tracked by one or the other at each later
    // await.
    const std::optional<QUuid> pendingMeetingID = std::exchange(activePendingMeetingID_, std::nullopt);
    if (pendingMeetingID) {
        finishingMeetingIDs_.insert(*pendingMeetingID);
    }
    unmuteSources();
    resetRecordingDurationGuard();
    isStoppingRecording_ = false;
    status_.setState(RecordingState::idle);
    if (pendingMeetingID) {
        pendingMeetings_.markAwaitingServerNote(*pendingMeetingID);
        pendingMeetings_.selectMeeting(pendingMeetingID);
    }

    const LiveTranscriptionResult liveResult = co_await liveTranscription_->finish();
    if (!self) {
        co_return;
    }
    if (liveResult.delivery) {
        logDelivery(*liveResult.delivery, session.finalAudioURL, stoppedAt);
    }
    // Launched without being awaited, so a slow summary does not delay finishRecording.
    if (pendingMeetingID && provisionalSummarizer_) {
        startProvisionalSummary(clientID, *pendingMeetingID);
    }
    co_await finishRecording(session, pendingMeetingID, liveResult);
    if (!self) {
        co_return;
    }
    // The hold taken above is released only once finishRecording has returned.
    if (pendingMeetingID) {
        endFinishingHold(*pendingMeetingID);
    }
    endFinalizing();
}

// Without a session there is no file to finalise, so the meeting is dropped from the list, the
// markers and the assistant context. State and error message are set before the await, so they do
// not wait for live transcription to cancel. The caller ends the finalizing count.
QCoro::Task<void> RecordingViewModel::handleLostSession() {
    const QPointer self(this);
    if (const auto pendingMeetingID = std::exchange(activePendingMeetingID_, std::nullopt)) {
        pendingMeetings_.removeMeeting(*pendingMeetingID);
        markerStore_->remove(*pendingMeetingID);
        removeContext(*pendingMeetingID);
    }
    unmuteSources();
    resetRecordingDurationGuard();
    isStoppingRecording_ = false;
    status_.setState(RecordingState::error);
    status_.setErrorMessage(localized(QStringLiteral("recording_session_lost")));
    co_await liveTranscription_->cancel();
}

// Frees the controls first, then cancels live transcription and clears the meeting's traces. The
// marker goes only after the file removal was attempted, and the notice comes last. Arguments are
// taken by value because they are used after suspensions.
QCoro::Task<void> RecordingViewModel::discardTooShortRecording(RecordingSession session, double elapsed,
                                                               std::optional<QString> ownerID) {
    const QPointer self(this);
    AppTelemetry::shared().record(AppTelemetryEvent::recordingDiscardedTooShort);
    const std::optional<QUuid> pendingMeetingID = std::exchange(activePendingMeetingID_, std::nullopt);
    if (pendingMeetingID) {
        finishingMeetingIDs_.insert(*pendingMeetingID);
    }
    unmuteSources();
    resetRecordingDurationGuard();
    isStoppingRecording_ = false;
    status_.setState(RecordingState::idle);
    // Remembered so that a start made during the cancel below can be noticed: if the number has
    // changed, the transcript is left alone.
    const quint64 generation = startGeneration_;
    lifecycleLog().info(QStringLiteral("recording.discarded_too_short elapsed=") +
                        QString::number(elapsed, 'f', 1) + QStringLiteral("s minimum=") +
                        QString::number(static_cast<qint64>(kMinimumRecordingDuration)) +
                        QStringLiteral("s file=") + QFileInfo(session.finalAudioURL).fileName());

    co_await liveTranscription_->cancel();
    if (!self) {
        co_return;
    }
    // A recording started during the wait owns the transcript model by now.
    if (generation == startGeneration_ && !isStartingRecording_ &&
        status_.state() != RecordingState::recording) {
        transcript_.reset();
    }
    if (pendingMeetingID) {
        pendingMeetings_.removeMeeting(*pendingMeetingID);
        removeContext(*pendingMeetingID);
    }
    // Its live session may have made the recording known to the service: a later listing of the
    // service's recordings must not bring the discarded meeting back.
    pendingMeetings_.discardRecording(clientIDOfFile(session.finalAudioURL), ownerID);
    // A failed removal is only logged, so the marker, the hold and the notice are dealt with
    // either way.
    co_await discardTooShortRecordingFile(session.finalAudioURL);
    if (!self) {
        co_return;
    }
    if (pendingMeetingID) {
        markerStore_->remove(*pendingMeetingID);
        // Nothing is left for the finalisation to leave alone.
        endFinishingHold(*pendingMeetingID);
    }
    showTransientNotice(localized(QStringLiteral("recording_discarded_too_short")),
                        TransientNotice::Kind::info(), true);
}

// File access runs on the worker, which returns the log line to write. A file that is already
// missing yields no line; otherwise the prefix picks the level, info for a removal and notice for
// a failure.
QCoro::Task<void> RecordingViewModel::discardTooShortRecordingFile(QString path) {
    auto remove = [path]() -> std::optional<QString> {
        QFile file(path);
        if (!file.exists()) {
            return std::nullopt;
        }
        if (file.remove()) {
            return QStringLiteral("recording.too_short_file_removed file=") + QFileInfo(path).fileName();
        }
        return QStringLiteral("recording.too_short_file_remove_failed file=") + QFileInfo(path).fileName() +
               QStringLiteral(" error=") + file.errorString();
    };
    // The local copy keeps the worker alive across the await even if the view model is destroyed
    // meanwhile.
    const std::shared_ptr<SerialWorker> worker = worker_;
    const std::optional<QString> line = co_await worker->run(std::move(remove));
    if (!line) {
        co_return;
    }
    if (line->startsWith(QStringLiteral("recording.too_short_file_removed"))) {
        lifecycleLog().info(*line);
    } else {
        lifecycleLog().notice(*line);
    }
}

void RecordingViewModel::logDelivery(const RealtimeDeliveryReport& report, const QString& audioPath,
                                     const QDateTime& stoppedAt) {
    // Captures copies and not the view model, so the report can still be completed after it is
    // gone.
    launch([report, audioPath, stoppedAt, worker = worker_,
            audioDuration = audioDuration_]() -> QCoro::Task<void> {
        auto size = [audioPath]() -> std::optional<qint64> {
            const QFileInfo info(audioPath);
            return info.exists() ? std::optional(info.size()) : std::nullopt;
        };
        const std::optional<qint64> fileBytes = co_await worker->run(std::move(size));
        const double duration = co_await audioDuration(audioPath);
        const QString clientID = text::uuidText(clientIDOfFile(audioPath), text::LetterCase::Lower);
        // A missing file gives no size, and a duration of 0 is passed as no duration rather than
        // as a real length.
        lifecycleLog().notice(report.logLine(
            clientID, fileBytes, duration > 0 ? std::optional(duration) : std::nullopt, stoppedAt));
    });
}

// The summarizer is copied into the task and the view model is held weakly; if it is gone when the
// summary arrives, the result is dropped.
void RecordingViewModel::startProvisionalSummary(const QUuid& clientID, const QUuid& pendingMeetingID) {
    launch([self = QPointer(this), summarizer = provisionalSummarizer_, clientID,
            pendingMeetingID]() -> QCoro::Task<void> {
        const std::optional<QString> summary = co_await summarizer(clientID);
        if (RecordingViewModel* const vm = self.get()) {
            vm->pendingMeetings_.storeProvisionalSummary(summary, pendingMeetingID);
        }
    });
}

void RecordingViewModel::scheduleContextUpdate(const QUuid& meetingID, const TranscriptionOutput& output,
                                               qint64 version, const QDateTime& updatedAt) {
    // Returns at once: the repository debounces and indexes on its own worker.
    nuvraContextRepository_->scheduleUpdate(meetingID, output.transcript, output.speakerTurns, version,
                                            updatedAt);
}

// Used by both the lost and the too-short outcome, with the same meeting ID scheduleContextUpdate
// files the transcript under.
void RecordingViewModel::removeContext(const QUuid& meetingID) {
    nuvraContextRepository_->remove(meetingID);
}

} // namespace corvel
