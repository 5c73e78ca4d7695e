/*
 * Holds the observable recording state, mirrors parts of it into the notice center and keeps the
 * budgets for summary discovery. Setters store a value and signal it; those for the error message,
 * the stop notice and the transient notice then publish or resolve the matching notice, even when
 * the value was unchanged. Directly connected listeners therefore run before the notice center is
 * updated. Discovery windows are opened per recording but queried and spent per owner. The menu
 * bar icon is worked out on demand from the state and the transcription count.
 */
#include "recording/RecordingStatusModel.h"

#include "foundation/AsyncClock.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"

#include <algorithm>

namespace corvel {
namespace {

// Shared by setters whose signal carries no argument. The member is written before the signal, so
// a slot that reads the model sees the new value.
template <typename T, typename Signal>
void assign(RecordingStatusModel* model, T& member, T value, Signal signal) {
    if (member == value)
        return;
    member = std::move(value);
    Q_EMIT(model->*signal)();
}

// Any kind that is not info falls under quota warnings. syncTransientNotice resolves by this
// mapping but publishes by kind.quotaWarning(), so the two must agree for a notice to be withdrawn
// under its own category.
AppNoticeCategory categoryOf(const TransientNotice::Kind& kind) {
    return kind.isInfo() ? AppNoticeCategory::recordingNotice : AppNoticeCategory::quotaWarning;
}

} // namespace

// The start values go straight into the members without signals, as nothing can be connected yet.
// When the meeting detection flag is not given, it takes the value of the general onboarding flag.
RecordingStatusModel::RecordingStatusModel(AppNoticeCenter& noticeCenter, const UserDefaults& defaults,
                                           const AsyncClock& clock, StartValues start, QObject* parent)
    : QObject(parent)
    , noticeCenter_(noticeCenter)
    , defaults_(defaults)
    , clock_(clock)
    , summaryDiscoveryGeneration_(QUuid::createUuid())
    , state_(start.state)
    , activeTranscriptionCount_(start.activeTranscriptionCount)
    , backgroundProcessingPhase_(start.backgroundProcessingPhase)
    , errorMessage_(std::move(start.errorMessage))
    , recordingError_(std::move(start.recordingError))
    , lastTranscriptPath_(std::move(start.lastTranscriptPath))
    , hasCompletedOnboarding_(start.hasCompletedOnboarding)
    , hasCompletedMeetingDetectionOnboarding_(
          start.hasCompletedMeetingDetectionOnboarding.value_or(start.hasCompletedOnboarding)) {
    // No setter ran for the start values, so an error text among them gets its notice here.
    syncRecordingFailureNotice();
}

RecordingStatusModel::RecordingStatusModel(AppNoticeCenter& noticeCenter, const UserDefaults& defaults,
                                           const AsyncClock& clock, QObject* parent)
    : RecordingStatusModel(noticeCenter, defaults, clock, StartValues{}, parent) {}

void RecordingStatusModel::setState(RecordingState state) {
    // Setting the current state again emits nothing, so a signal stands for a real change.
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void RecordingStatusModel::setActiveTranscriptionCount(int count) {
    if (activeTranscriptionCount_ == count)
        return;
    activeTranscriptionCount_ = count;
    Q_EMIT activeTranscriptionCountChanged(count);
}

void RecordingStatusModel::setBackgroundProcessingPhase(std::optional<BackgroundProcessingPhase> phase) {
    assign(this, backgroundProcessingPhase_, phase, &RecordingStatusModel::backgroundProcessingPhaseChanged);
}

void RecordingStatusModel::setIsFinalizingRecording(bool finalizing) {
    if (isFinalizingRecording_ == finalizing)
        return;
    isFinalizingRecording_ = finalizing;
    Q_EMIT isFinalizingRecordingChanged(finalizing);
}

void RecordingStatusModel::setIsNotHearingSpeech(bool notHearing) {
    if (isNotHearingSpeech_ == notHearing)
        return;
    isNotHearingSpeech_ = notHearing;
    Q_EMIT isNotHearingSpeechChanged(notHearing);
}

void RecordingStatusModel::setErrorMessage(std::optional<QString> message) {
    assign(this, errorMessage_, std::move(message), &RecordingStatusModel::errorMessageChanged);
    // Outside the equality check: setting the same text again emits no signal but publishes the
    // notice anew, with a new id and time.
    syncRecordingFailureNotice();
}

void RecordingStatusModel::setRecordingError(std::optional<RecordingError> error) {
    // Only going from nothing to nothing is silent. Any other call signals, even with an equal
    // error, because the values are not compared.
    if (!error && !recordingError_)
        return;
    recordingError_ = std::move(error);
    Q_EMIT recordingErrorChanged();
}

void RecordingStatusModel::setStartFailure(std::optional<RecordingStartFailure> failure) {
    assign(this, startFailure_, failure, &RecordingStatusModel::startFailureChanged);
}

void RecordingStatusModel::setStopNotice(std::optional<RecordingStopNotice> notice) {
    assign(this, stopNotice_, std::move(notice), &RecordingStatusModel::stopNoticeChanged);
    syncStopNotice();
}

void RecordingStatusModel::setTransientNotice(std::optional<TransientNotice> notice) {
    // Copied before the assignment, because afterwards the member no longer tells which category
    // has to be withdrawn.
    const std::optional<TransientNotice> previous = transientNotice_;
    assign(this, transientNotice_, std::move(notice), &RecordingStatusModel::transientNoticeChanged);
    syncTransientNotice(previous);
}

void RecordingStatusModel::setLastTranscriptPath(std::optional<QString> path) {
    assign(this, lastTranscriptPath_, std::move(path), &RecordingStatusModel::lastTranscriptPathChanged);
}

void RecordingStatusModel::setHasCompletedOnboarding(bool completed) {
    if (hasCompletedOnboarding_ == completed)
        return;
    hasCompletedOnboarding_ = completed;
    Q_EMIT hasCompletedOnboardingChanged(completed);
}

void RecordingStatusModel::setHasCompletedMeetingDetectionOnboarding(bool completed) {
    if (hasCompletedMeetingDetectionOnboarding_ == completed)
        return;
    hasCompletedMeetingDetectionOnboarding_ = completed;
    Q_EMIT hasCompletedMeetingDetectionOnboardingChanged(completed);
}

void RecordingStatusModel::syncRecordingFailureNotice() {
    // An empty text counts as no error, so both withdraw the notice.
    if (!errorMessage_ || errorMessage_->isEmpty()) {
        noticeCenter_.resolve(AppNoticeCategory::recordingFailure);
        return;
    }
    // The id is new at each publish while the deduplication key stays the same, which ties
    // successive failures together. No expiry is set; clearing the text is what withdraws the
    // notice from here.
    noticeCenter_.publish(AppNotice{
        .id = QUuid::createUuid(),
        .deduplicationKey = QStringLiteral("recording-failure"),
        .category = AppNoticeCategory::recordingFailure,
        .priority = AppNoticePriority::actionRequired,
        .title = QString(),
        .message = *errorMessage_,
        .createdAt = clock_.now(),
        .expiresAt = std::nullopt,
        .deliveryChannels = {AppNoticeDeliveryChannel::menuBar},
        .noteID = std::nullopt,
        .filesInInbox = true,
    });
}

void RecordingStatusModel::syncStopNotice() {
    if (!stopNotice_) {
        noticeCenter_.resolve(AppNoticeCategory::recordingStopped);
        return;
    }
    // The message is turned into text now, so a later change of the defaults reaches it only
    // through another sync.
    noticeCenter_.publish(
        AppNotice::recordingStopped(defaults_, stopNotice_->message(defaults_), clock_.now()));
}

void RecordingStatusModel::syncTransientNotice(const std::optional<TransientNotice>& previous) {
    // The old category is resolved only when it is left: going from info to a quota warning
    // resolves recordingNotice, while info to info just publishes the new text under the same key.
    if (previous && (!transientNotice_ || categoryOf(transientNotice_->kind) != categoryOf(previous->kind)))
        noticeCenter_.resolve(categoryOf(previous->kind));
    if (!transientNotice_)
        return;
    // Tested before the kind, so a quota warning also needs a non-empty message to be published,
    // although its shown text comes from the warning itself.
    if (transientNotice_->message.isEmpty()) {
        noticeCenter_.resolve(categoryOf(transientNotice_->kind));
        return;
    }
    // Starts in the info form. For a quota warning the key, category, priority, title and message
    // are replaced below; the other fields are shared.
    AppNotice notice{
        .id = QUuid::createUuid(),
        .deduplicationKey = QStringLiteral("recording-notice"),
        .category = AppNoticeCategory::recordingNotice,
        .priority = AppNoticePriority::informational,
        .title = QString(),
        .message = transientNotice_->message,
        .createdAt = clock_.now(),
        .expiresAt = std::nullopt,
        .deliveryChannels = {AppNoticeDeliveryChannel::menuBar},
        .noteID = std::nullopt,
        .filesInInbox = true,
    };
    if (const auto& warning = transientNotice_->kind.quotaWarning()) {
        notice.deduplicationKey = QStringLiteral("quota-warning");
        notice.category = AppNoticeCategory::quotaWarning;
        notice.priority = AppNoticePriority::actionable;
        notice.title = warning->title(defaults_);
        notice.message = warning->detail(defaults_);
    }
    noticeCenter_.publish(notice);
}

// A window is over at the deadline itself, not just after it, and also once its attempts are used
// up or it is stopped.
bool RecordingStatusModel::isLive(const SummaryDiscoveryBudget& budget, std::chrono::nanoseconds now) {
    return !budget.isStopped && budget.attempts < kSummaryDiscoveryAttempts && now < budget.deadline;
}

void RecordingStatusModel::beginSummaryDiscovery(const QUuid& recordingID, const QString& ownerID,
                                                 std::chrono::nanoseconds now) {
    // A second call for the same recording changes nothing, so it neither extends the deadline nor
    // gives back spent attempts.
    if (summaryDiscoveryWindows_.contains(recordingID))
        return;
    // The deadline is counted from `now`, so later queries must pass times of the same clock.
    summaryDiscoveryWindows_.insert(
        recordingID, RecordingSummaryDiscovery{ownerID, {now + kSummaryDiscoveryWindow, 0, false}});
    // A fresh id shows that a window was added; spending attempts leaves it as it is.
    summaryDiscoveryGeneration_ = QUuid::createUuid();
    Q_EMIT summaryDiscoveryGenerationChanged();
}

// Gives the earliest deadline among the owner's live windows, or nothing when none is live. With
// deadlines at 50 and 80 seconds the answer is 50; from second 50 on it is 80, if that window
// still has attempts.
std::optional<std::chrono::nanoseconds>
RecordingStatusModel::summaryDiscoveryDeadline(const QString& ownerID, std::chrono::nanoseconds now) const {
    std::optional<std::chrono::nanoseconds> earliest;
    for (const RecordingSummaryDiscovery& discovery : summaryDiscoveryWindows_) {
        if (discovery.ownerID != ownerID || !isLive(discovery.budget, now))
            continue;
        earliest = earliest ? std::min(*earliest, discovery.budget.deadline) : discovery.budget.deadline;
    }
    return earliest;
}

// Charges one attempt to every live window of the owner, not to a single one: two live windows
// with 0 and 1 attempts made go to 1 and 2. True when at least one window was charged, so call it
// once per actual attempt.
bool RecordingStatusModel::takeSummaryDiscoveryAttempt(const QString& ownerID, std::chrono::nanoseconds now) {
    bool granted = false;
    for (RecordingSummaryDiscovery& discovery : summaryDiscoveryWindows_) {
        if (discovery.ownerID != ownerID || !isLive(discovery.budget, now))
            continue;
        ++discovery.budget.attempts;
        granted = true;
    }
    return granted;
}

// Passes no flags, so a running recording shows as mic.fill here.
QString RecordingStatusModel::menuBarIconName() const {
    return resolvedMenuBarIconName(false, false, false);
}

QString RecordingStatusModel::resolvedMenuBarIconName(bool microphoneMuted, bool meetingEndedReminderActive,
                                                      bool allowanceCountdownActive) const {
    switch (state_) {
    case RecordingState::recording:
        // The order of the tests is the precedence: the reminder hides the countdown, and the
        // countdown hides the muted microphone. The flags have no effect outside the recording
        // state.
        if (meetingEndedReminderActive)
            return QStringLiteral("exclamationmark.triangle.fill");
        if (allowanceCountdownActive)
            return QStringLiteral("hourglass");
        if (microphoneMuted)
            return QStringLiteral("mic.slash.fill");
        return QStringLiteral("mic.fill");
    case RecordingState::error:
        return QStringLiteral("exclamationmark.circle");
    // Both leave the switch, so the icon then depends on the count alone: 1 gives the arrows, 0
    // the waveform.
    case RecordingState::idle:
    case RecordingState::transcribing:
        break;
    }
    return activeTranscriptionCount_ > 0 ? QStringLiteral("arrow.triangle.2.circlepath.circle")
                                         : QStringLiteral("waveform");
}

} // namespace corvel
