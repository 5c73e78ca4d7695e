// What ends or warns about a recording without the user asking: the duration limit and its quota
// warnings, sleep, a terminal live-transcription failure and an unanswered meeting-ended reminder,
// together with their announcements, the account announcements, the self-clearing notices and the
// silence warning.

#include "recording/RecordingViewModel.h"

#include "account/AccountModel.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/CancellationToken.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/SystemNotificationController.h"
#include "recording/MeetingDetectionControlling.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingStopNotice.h"
#include "recording/RecordingTimerModel.h"
#include "transcription/RecordingTranscriptModel.h"

#include <cmath>

namespace corvel {
namespace {

Logger lifecycleLog() {
    return AppLogger::lifecycle();
}

} // namespace

// Reads no view model state: the time comes from the caller, and an absent entitlement is passed
// on as it is, so forEntitlement also decides the limit when the allowance is unknown.
RecordingDurationLimit
RecordingViewModel::recordingDurationLimit(const std::optional<APIEntitlement>& entitlement,
                                           const QDateTime& now) {
    return RecordingDurationLimit::forEntitlement(entitlement, now);
}

// Drops what the limit of one recording leaves behind. startRecording calls it right before it
// installs a new limit, and on failure exits that follow the start of live transcription. It must
// run before activeRecordingDurationLimit_ and quotaWarningSession_ are assigned, since it empties
// both.
void RecordingViewModel::resetRecordingDurationGuard() {
    maximumRecordingDurationTask_.cancel();
    maximumRecordingDurationTask_ = {};
    activeRecordingDurationLimit_.reset();
    // If this latch stayed set from the previous recording, requestMaximumRecordingDurationStop
    // would return early and the next recording would run past its limit.
    hasRequestedMaximumDurationStop_ = false;
    quotaWarningSession_.reset();
    if (timer_.countdownEndSeconds()) {
        timer_.setCountdownEndSeconds(std::nullopt);
    }
    // Only a notice whose kind is not info is withdrawn, together with the task that might clear
    // it. An info notice stays on screen and keeps its own clearing task.
    const auto notice = status_.transientNotice();
    if (notice && !notice->kind.isInfo()) {
        transientNoticeTask_.cancel();
        transientNoticeTask_ = {};
        setTransientNotice(std::nullopt);
    }
}

// Arms one of two triggers for the limit. This one sleeps on the clock, while
// handleRecordingDurationUpdate compares the reported duration; whichever comes first sets the
// latch in requestMaximumRecordingDurationStop and the other then does nothing. Calling this again
// restarts the full delay from that moment, not from the start of the recording.
void RecordingViewModel::scheduleMaximumRecordingDurationStop() {
    maximumRecordingDurationTask_.cancel();
    // Without an installed limit the fixed maximum applies, so the delay is defined in either
    // case.
    const double limit =
        activeRecordingDurationLimit_ ? activeRecordingDurationLimit_->seconds : kMaximumRecordingDuration;
    // The task holds a QPointer because the view model may be destroyed during the sleep. The
    // clock is captured by address, so it has to stay valid for as long as the task sleeps.
    const QPointer self(this);
    const AsyncClock* clock = &clock_;
    maximumRecordingDurationTask_ =
        TaskHandle<void>::start([self, clock, limit](CancellationToken token) -> QCoro::Task<void> {
            co_await clock->sleep(limit, token);
            RecordingViewModel* const vm = self.get();
            // The token is looked at after the sleep, so a task cancelled by a reset or a newer
            // schedule cannot stop the recording that is running now.
            if (vm != nullptr && !token.isCancelled()) {
                vm->requestMaximumRecordingDurationStop();
            }
        });
}

// Runs for each reported duration. With a limit of 1800 seconds, an update of 1799.5 only checks
// for a warning, while 1800.0 also requests the stop. Updates that arrive outside the recording
// state or during a stop are ignored.
void RecordingViewModel::handleRecordingDurationUpdate(double seconds) {
    if (status_.state() != RecordingState::recording || isStoppingRecording_) {
        return;
    }
    // The warning check goes first: an update that crosses a threshold and reaches the limit at
    // once shows its warning before the stop notice is set.
    deliverQuotaWarningIfNeeded(seconds);
    const double limit =
        activeRecordingDurationLimit_ ? activeRecordingDurationLimit_->seconds : kMaximumRecordingDuration;
    if (seconds >= limit) {
        requestMaximumRecordingDurationStop();
    }
}

// Both limit triggers end here. The stop itself is launched as a coroutine, so the state can still
// be recording when the next duration update arrives; the latch is what keeps that update from
// announcing and stopping a second time.
void RecordingViewModel::requestMaximumRecordingDurationStop() {
    if (status_.state() != RecordingState::recording || isStoppingRecording_ ||
        hasRequestedMaximumDurationStop_) {
        return;
    }
    hasRequestedMaximumDurationStop_ = true;
    // When the call comes from the timer task, this cancels the very task that is running, which
    // has no further step after the call.
    maximumRecordingDurationTask_.cancel();
    maximumRecordingDurationTask_ = {};

    const RecordingDurationLimit limit = activeRecordingDurationLimit_.value_or(RecordingDurationLimit{
        kMaximumRecordingDuration, RecordingDurationLimitReason::allowanceUnknown, {}});
    // The cast drops the fraction: a limit of 5399.9 is logged and announced as 5399.
    const auto seconds = static_cast<qint64>(limit.seconds);
    const bool quota = limit.reason == RecordingDurationLimitReason::transcriptionAllowance;
    lifecycleLog().notice(QStringLiteral("recording.duration_limit_reached seconds=") +
                          QString::number(seconds) + QStringLiteral(" reason=") +
                          (quota ? QStringLiteral("quota") : QStringLiteral("maximum")) +
                          QStringLiteral("; stopping"));
    // The notice is set before the asynchronous stop begins, so the reason is already in the
    // status while stopping runs. An allowance limit that names no window is reported as monthly.
    announceUnrequestedStop(
        quota ? RecordingStopReason::allowanceReached(limit.window.value_or(APIQuotaWindow::month), seconds)
              : RecordingStopReason::sessionMaximum(seconds));
    const QPointer self(this);
    launch([self]() -> QCoro::Task<void> {
        if (RecordingViewModel* const vm = self.get()) {
            co_await vm->stopRecording();
        }
    });
}

// Asks the warning session whether the elapsed duration calls for a warning, then shows it in the
// app, announces it and, if the preference allows, posts a system notification. No session, or no
// warning for this duration, means nothing happens.
void RecordingViewModel::deliverQuotaWarningIfNeeded(double afterRecordingDuration) {
    if (!quotaWarningSession_) {
        return;
    }
    const std::optional<RecordingQuotaWarning> warning =
        quotaWarningSession_->warning(afterRecordingDuration);
    if (!warning) {
        return;
    }
    // A session is built from the entitlement whatever the reason for the limit is, so the reason
    // is checked here: a recording that is not limited by its allowance shows no quota warning.
    if (!activeRecordingDurationLimit_ ||
        activeRecordingDurationLimit_->reason != RecordingDurationLimitReason::transcriptionAllowance) {
        return;
    }
    const QString title = warning->title(defaults_);
    const QString detail = warning->detail(defaults_);
    const QString message = title + QStringLiteral(". ") + detail;
    // A clearing task left over from an earlier notice would remove this warning when its delay
    // ran out. No new task is started, so the warning stays until it is replaced or reset.
    transientNoticeTask_.cancel();
    transientNoticeTask_ = {};
    setTransientNotice(TransientNotice::quotaWarning(message, *warning));
    announce(message);
    // The smallest threshold marks the last warning, and only that one starts the countdown. With
    // thresholds of 600, 300 and 60, the warnings at 600 and 300 leave the timer alone and the one
    // at 60 starts it. The value passed is the limit itself, not the time remaining.
    const QList<qint64>& thresholds = quotaWarningSession_->thresholds;
    if (!thresholds.isEmpty() &&
        warning->thresholdSeconds == *std::min_element(thresholds.begin(), thresholds.end())) {
        timer_.startCountdown(activeRecordingDurationLimit_->seconds);
    }
    // The preference governs only the system notification; the notice and the announcement above
    // have already happened. The coroutine gets copies of the texts and the warning, because these
    // locals are gone once this method returns.
    if (preferences_.quotaWarningsEnabled() && notifications_ != nullptr) {
        launch([notifications = QPointer(notifications_), warning = *warning, title,
                detail]() -> QCoro::Task<void> {
            if (notifications) {
                co_await notifications->deliverQuotaWarning(warning.sessionID, warning.thresholdSeconds,
                                                            title, detail);
            }
        });
    }
}

// Replaces the current notice and announces the text. With clearsAutomatically false no task is
// started, and the notice stays until other code changes it.
void RecordingViewModel::showTransientNotice(const QString& message, const TransientNotice::Kind& kind,
                                             bool clearsAutomatically) {
    transientNoticeTask_.cancel();
    transientNoticeTask_ = {};
    setTransientNotice(TransientNotice{message, kind});
    announce(message);
    if (!clearsAutomatically) {
        return;
    }
    const QPointer self(this);
    const AsyncClock* clock = &clock_;
    // Each new notice cancels the task of the one before, and the token check after the sleep
    // keeps that older task from clearing the newer notice.
    transientNoticeTask_ =
        TaskHandle<void>::start([self, clock](CancellationToken token) -> QCoro::Task<void> {
            co_await clock->sleep(kTransientNoticeDuration, token);
            RecordingViewModel* const vm = self.get();
            if (vm != nullptr && !token.isCancelled()) {
                vm->setTransientNotice(std::nullopt);
            }
        });
}

// The time is stored before the state check and before the stop is launched. If the machine sleeps
// before the stop has completed, handleSystemDidWake uses this time to finish the job.
void RecordingViewModel::handleSystemWillSleep() {
    systemWillSleepAt_ = clock_.now();
    if (status_.state() != RecordingState::recording) {
        return;
    }
    lifecycleLog().info(QStringLiteral("recording.stopping_for_system_sleep"));
    const QPointer self(this);
    launch([self]() -> QCoro::Task<void> {
        if (RecordingViewModel* const vm = self.get()) {
            const QDateTime at = vm->systemWillSleepAt_ ? *vm->systemWillSleepAt_ : vm->clock_.now();
            co_await vm->stopForSystemSleep(at);
        }
    });
}

QCoro::Task<void> RecordingViewModel::stopForSystemSleep(QDateTime at) {
    // Checked again here because the state can change between the launch and the run, and because
    // the wake handler also calls this: if the earlier stop is still in progress, it must not be
    // announced twice.
    if (status_.state() != RecordingState::recording || isStoppingRecording_) {
        co_return;
    }
    announceUnrequestedStop(RecordingStopReason::systemSleep(at));
    co_await stopRecording();
}

// A state that is still recording on wake means the stop launched before sleep did not complete.
// It is repeated with the stored sleep time: asleep at 22:00 and awake at 07:00, the reason
// carries 22:00. Pending recordings are reconciled afterwards whether or not a recording had to be
// stopped.
QCoro::Task<void> RecordingViewModel::handleSystemDidWake() {
    const QPointer self(this);
    if (status_.state() == RecordingState::recording) {
        lifecycleLog().info(QStringLiteral("recording.stopping_after_incomplete_sleep_stop"));
        co_await stopForSystemSleep(systemWillSleepAt_.value_or(clock_.now()));
        if (!self) {
            co_return;
        }
    }
    co_await reconcilePendingRecordings();
}

// A failure that arrives while a start is still under way is dropped by this guard, because the
// state is not yet recording. startRecording makes up for it by checking for a terminal failure
// once the state has changed, and calls this method itself.
void RecordingViewModel::handleLiveTranscriptionTerminalFailure(const QDateTime& at) {
    if (status_.state() != RecordingState::recording || isStoppingRecording_) {
        return;
    }
    lifecycleLog().notice(QStringLiteral("recording.stopping_for_transcription_failure"));
    announceUnrequestedStop(RecordingStopReason::transcriptionFailed(at));
    const QPointer self(this);
    launch([self]() -> QCoro::Task<void> {
        if (RecordingViewModel* const vm = self.get()) {
            co_await vm->stopRecording();
        }
    });
}

void RecordingViewModel::stopForUnansweredMeetingEnded(const MeetingDetectionApp& app, double waitedSeconds) {
    if (status_.state() != RecordingState::recording || isStoppingRecording_) {
        return;
    }
    // The waiting time loses its fraction, so 119.8 seconds is reported as 119.
    announceUnrequestedStop(
        RecordingStopReason::meetingEndedUnanswered(app, static_cast<qint64>(waitedSeconds)));
    const QPointer self(this);
    launch([self]() -> QCoro::Task<void> {
        if (RecordingViewModel* const vm = self.get()) {
            co_await vm->stopRecording();
        }
    });
}

// Has two outputs. The stop notice is put into the status for any reason, and stays there until
// something replaces it or the next startRecording clears it. The system notification depends on
// the reason and, for some reasons, on a preference.
void RecordingViewModel::announceUnrequestedStop(const RecordingStopReason& reason) {
    const RecordingStopNotice notice{reason};
    status_.setStopNotice(notice);
    const bool quotaWarnings = preferences_.quotaWarningsEnabled();
    const bool meetingEndedNotifications = preferences_.meetingEndedNotificationsEnabled();
    bool posts = false;
    bool restartable = false;
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, RecordingStopReason::AllowanceReached>) {
                posts = quotaWarnings;
            } else if constexpr (std::is_same_v<Value, RecordingStopReason::SessionMaximum>) {
                // The session maximum posts regardless of preferences, and it is the one reason
                // whose notification is built as restartable.
                posts = true;
                restartable = true;
            } else if constexpr (std::is_same_v<Value, RecordingStopReason::TranscriptionFailed>) {
                posts = true;
            } else if constexpr (std::is_same_v<Value, RecordingStopReason::SystemSleep>) {
                // A stop for sleep leaves its notice in the status but posts no system
                // notification.
                posts = false;
            } else {
                // This branch takes whatever reasons are not named above. A reason added to the
                // variant later would follow the meeting-ended preference until it gets a branch
                // of its own.
                posts = meetingEndedNotifications;
            }
        },
        reason.value);
    if (!posts || notifications_ == nullptr) {
        return;
    }
    const NotificationContent content =
        notifications_->recordingStoppedContent(notice.message(defaults_), restartable);
    launch([notifications = QPointer(notifications_), content]() -> QCoro::Task<void> {
        // The pointer is tested again after canDeliver, because the controller may be destroyed
        // while that call is suspended.
        if (!notifications || !co_await notifications->canDeliver() || !notifications) {
            co_return;
        }
        co_await notifications->add(content, QStringLiteral("corvel.recording-stopped"));
    });
}

QCoro::Task<void> RecordingViewModel::stopRecordingFromMeetingEndedReminder() {
    // Dismissal comes first, so the pending checks and the reminder's automatic stop are cancelled
    // before stopRecording can suspend.
    dismissMeetingEndedReminder();
    co_await stopRecording();
}

void RecordingViewModel::dismissMeetingEndedReminder() {
    if (detection_ == nullptr) {
        return;
    }
    detection_->cancelPendingMeetingEndedChecks();
    detection_->cancelReminderAutoStop();
    detection_->clearMeetingEndedReminder();
}

// No preference is consulted here: the notification is left out only without a controller or when
// canDeliver says no. The content is built before the launch, so it does not depend on later
// changes to the reason.
void RecordingViewModel::announceRemoteSignOut(const std::optional<QString>& reason) {
    if (notifications_ == nullptr) {
        return;
    }
    const NotificationContent content = notifications_->signedOutContent(reason);
    launch([notifications = QPointer(notifications_), content]() -> QCoro::Task<void> {
        if (!notifications || !co_await notifications->canDeliver() || !notifications) {
            co_return;
        }
        co_await notifications->add(content, QStringLiteral("corvel.signed-out"));
    });
}

// Files an inbox notice in any case and offers a system notification on top. The two are separate,
// so switching off quota warnings silences only the second.
void RecordingViewModel::announceAllowanceRestored(const RecordingAllowanceRestored& restored) {
    AppNoticeCenter& center = status_.noticeCenter();
    // The owner at this moment; a delivery after an account switch is suppressed.
    const bool hadOwner = center.inboxOwnerID().has_value();
    // hadOwner is kept beside this value because the fallback text alone could not tell a missing
    // owner from a present one.
    const QString owner = center.inboxOwnerID().value_or(QString());
    AppNotice notice;
    notice.id = QUuid::createUuid();
    // The key is the same for each restored allowance, while the id above is fresh each time.
    notice.deduplicationKey = QStringLiteral("allowance-restored");
    notice.category = AppNoticeCategory::allowanceRestored;
    notice.priority = AppNoticePriority::informational;
    notice.title = restored.title(defaults_);
    notice.message = restored.message(defaults_);
    notice.createdAt = clock_.now();
    notice.filesInInbox = true;
    center.publishToInbox(notice);
    if (!preferences_.quotaWarningsEnabled() || notifications_ == nullptr) {
        return;
    }
    const QPointer self(this);
    const QPointer<AppNoticeCenter> centerPointer(&center);
    // Evaluated when the controller calls it, not here. If the owner was A and is now B, or
    // nobody, it returns false; if it is still A, it returns true. With no owner at the outset it
    // is false from the start.
    auto isCurrentOwner = [self, centerPointer, hadOwner, owner] {
        const AppNoticeCenter* const current = centerPointer.get();
        if (!hadOwner || self.isNull() || current == nullptr || !current->inboxOwnerID()) {
            return false;
        }
        return *current->inboxOwnerID() == owner;
    };
    launch([notifications = QPointer(notifications_), title = notice.title, message = notice.message,
            isCurrentOwner]() -> QCoro::Task<void> {
        if (notifications) {
            co_await notifications->deliverAllowanceRestored(title, message, isCurrentOwner);
        }
    });
}

// Starts a delayed check that raises the warning at most once per call. The flags are cleared
// first, so speech heard or a warning dismissed in an earlier recording does not suppress this
// one.
void RecordingViewModel::startSilenceWarning() {
    silenceWarningTask_.cancel();
    hasHeardSpeechThisRecording_ = false;
    isSilenceWarningDismissed_ = false;
    status_.setIsNotHearingSpeech(false);
    const QPointer self(this);
    const AsyncClock* clock = &clock_;
    silenceWarningTask_ =
        TaskHandle<void>::start([self, clock](CancellationToken token) -> QCoro::Task<void> {
            co_await clock->sleep(kSilenceWarningDelay, token);
            // The conditions are read afresh after each sleep, including whether the view model
            // still exists. The task ends without a warning once the recording is over, speech was
            // heard or the user dismissed it.
            while (!token.isCancelled()) {
                RecordingViewModel* const vm = self.get();
                if (vm == nullptr || vm->status_.state() != RecordingState::recording ||
                    vm->hasHeardSpeechThisRecording_ || vm->isSilenceWarningDismissed_) {
                    co_return;
                }
                using Kind = RecordingTranscriptModel::State::Kind;
                const Kind kind = vm->transcript_.state().kind;
                // If the transcript is reconnecting at the first check and back at the second,
                // with still no speech, the warning appears after kSilenceWarningDelay plus one
                // kSilenceWarningRecheck.
                if (kind != Kind::reconnecting && kind != Kind::failed) {
                    vm->status_.setIsNotHearingSpeech(true);
                    co_return;
                }
                // An interrupted transcript says nothing about speech: look again later.
                co_await clock->sleep(kSilenceWarningRecheck, token);
            }
        });
}

// Cancels the check as well as hiding the warning, so a task still sleeping cannot raise it later.
void RecordingViewModel::endSilenceWarning() {
    silenceWarningTask_.cancel();
    silenceWarningTask_ = {};
    status_.setIsNotHearingSpeech(false);
}

// Leaves the task running; at its next check it sees the flag and ends. The flag holds until
// startSilenceWarning resets it.
void RecordingViewModel::dismissSilenceWarning() {
    isSilenceWarningDismissed_ = true;
    status_.setIsNotHearingSpeech(false);
}

} // namespace corvel
