#pragma once

#include "recording/BackgroundProcessingPhase.h"
#include "recording/RecordingError.h"
#include "recording/RecordingStartFailure.h"
#include "recording/RecordingState.h"
#include "recording/RecordingStopNotice.h"
#include "recording/RecordingSummaryDiscovery.h"
#include "recording/TransientNotice.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

namespace corvel {

class AppNoticeCenter;
class AsyncClock;
class UserDefaults;

// The one observable model of what recording is doing, read by every surface of the app and
// written by the recording flow and the note finalisation. Beyond its values it mirrors the error
// text, the stop notice and the transient notice into the notice centre (inside the assignment,
// so observers of the centre see the change in the same turn), keeps the summary-discovery
// budgets of stopped recordings, and names the menu-bar icon. One instance for the life of the
// app. Main thread only.
//
// Setters announce a change only when the value changes; the mirroring runs on every assignment.
class RecordingStatusModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeTranscriptionCount READ activeTranscriptionCount WRITE setActiveTranscriptionCount
                   NOTIFY activeTranscriptionCountChanged)
    Q_PROPERTY(bool isFinalizingRecording READ isFinalizingRecording WRITE setIsFinalizingRecording NOTIFY
                   isFinalizingRecordingChanged)
    Q_PROPERTY(bool isNotHearingSpeech READ isNotHearingSpeech WRITE setIsNotHearingSpeech NOTIFY
                   isNotHearingSpeechChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)
    Q_PROPERTY(
        bool hasCompletedMeetingDetectionOnboarding READ hasCompletedMeetingDetectionOnboarding WRITE
            setHasCompletedMeetingDetectionOnboarding NOTIFY hasCompletedMeetingDetectionOnboardingChanged)

public:
    // A budget runs this long after the stop, and grants at most this many attempts.
    static constexpr std::chrono::seconds kSummaryDiscoveryWindow{180};
    static constexpr int kSummaryDiscoveryAttempts = 18;

    // What the model starts with; everything not listed starts absent, false or empty.
    struct StartValues {
        RecordingState state = RecordingState::idle;
        int activeTranscriptionCount = 0;
        std::optional<BackgroundProcessingPhase> backgroundProcessingPhase = std::nullopt;
        std::optional<QString> errorMessage = std::nullopt;
        std::optional<RecordingError> recordingError = std::nullopt;
        std::optional<QString> lastTranscriptPath = std::nullopt;
        bool hasCompletedOnboarding = false;
        // Absent: the same as hasCompletedOnboarding.
        std::optional<bool> hasCompletedMeetingDetectionOnboarding = std::nullopt;
    };

    // Not owned: the composition root keeps the notice centre, the defaults (the language of the
    // mirrored texts) and the clock (their creation time) alive longer than this model. Runs the
    // recording-failure mirroring once, which also clears a failure notice left in the centre
    // when there is no error text.
    RecordingStatusModel(AppNoticeCenter& noticeCenter, const UserDefaults& defaults, const AsyncClock& clock,
                         StartValues start, QObject* parent = nullptr);
    // Every value at its start value.
    RecordingStatusModel(AppNoticeCenter& noticeCenter, const UserDefaults& defaults, const AsyncClock& clock,
                         QObject* parent = nullptr);

    const QUuid& summaryDiscoveryGeneration() const { return summaryDiscoveryGeneration_; }
    const QHash<QUuid, RecordingSummaryDiscovery>& summaryDiscoveryWindows() const {
        return summaryDiscoveryWindows_;
    }
    RecordingState state() const { return state_; }
    int activeTranscriptionCount() const { return activeTranscriptionCount_; }
    const std::optional<BackgroundProcessingPhase>& backgroundProcessingPhase() const {
        return backgroundProcessingPhase_;
    }
    bool isFinalizingRecording() const { return isFinalizingRecording_; }
    bool isNotHearingSpeech() const { return isNotHearingSpeech_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<RecordingError>& recordingError() const { return recordingError_; }
    const std::optional<RecordingStartFailure>& startFailure() const { return startFailure_; }
    const std::optional<RecordingStopNotice>& stopNotice() const { return stopNotice_; }
    const std::optional<TransientNotice>& transientNotice() const { return transientNotice_; }
    const std::optional<QString>& lastTranscriptPath() const { return lastTranscriptPath_; }
    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    bool hasCompletedMeetingDetectionOnboarding() const { return hasCompletedMeetingDetectionOnboarding_; }
    AppNoticeCenter& noticeCenter() const { return noticeCenter_; }

    void setState(RecordingState state);
    void setActiveTranscriptionCount(int count);
    void setBackgroundProcessingPhase(std::optional<BackgroundProcessingPhase> phase);
    void setIsFinalizingRecording(bool finalizing);
    void setIsNotHearingSpeech(bool notHearing);
    // Mirrored as the recording-failure notice; absent or empty removes it.
    void setErrorMessage(std::optional<QString> message);
    // Recording errors carry no equality: every assignment announces a change.
    void setRecordingError(std::optional<RecordingError> error);
    void setStartFailure(std::optional<RecordingStartFailure> failure);
    // Mirrored as the recording-stopped notice; absent removes every such notice.
    void setStopNotice(std::optional<RecordingStopNotice> notice);
    // Mirrored as the recording notice or the quota-warning notice, by its kind.
    void setTransientNotice(std::optional<TransientNotice> notice);
    void setLastTranscriptPath(std::optional<QString> path);
    void setHasCompletedOnboarding(bool completed);
    void setHasCompletedMeetingDetectionOnboarding(bool completed);

    // `now` and the deadlines are uptime instants (AsyncClock::uptime()).
    // Starts the budget of a stopped recording; a recording's first budget is never renewed.
    void beginSummaryDiscovery(const QUuid& recordingID, const QString& ownerID,
                               std::chrono::nanoseconds now);
    // The earliest deadline among the owner's live budgets.
    std::optional<std::chrono::nanoseconds> summaryDiscoveryDeadline(const QString& ownerID,
                                                                     std::chrono::nanoseconds now) const;
    // Spends one attempt from every live budget of the owner; true when any was live.
    bool takeSummaryDiscoveryAttempt(const QString& ownerID, std::chrono::nanoseconds now);

    // System symbol names for the menu-bar label, by state and the three conditions in this order.
    QString menuBarIconName() const;
    QString resolvedMenuBarIconName(bool microphoneMuted, bool meetingEndedReminderActive,
                                    bool allowanceCountdownActive) const;

Q_SIGNALS:
    void summaryDiscoveryGenerationChanged();
    void stateChanged(corvel::RecordingState state);
    void activeTranscriptionCountChanged(int count);
    void backgroundProcessingPhaseChanged();
    void isFinalizingRecordingChanged(bool finalizing);
    void isNotHearingSpeechChanged(bool notHearing);
    void errorMessageChanged();
    void recordingErrorChanged();
    void startFailureChanged();
    void stopNoticeChanged();
    void transientNoticeChanged();
    void lastTranscriptPathChanged();
    void hasCompletedOnboardingChanged(bool completed);
    void hasCompletedMeetingDetectionOnboardingChanged(bool completed);

private:
    static bool isLive(const SummaryDiscoveryBudget& budget, std::chrono::nanoseconds now);
    void syncRecordingFailureNotice();
    void syncStopNotice();
    void syncTransientNotice(const std::optional<TransientNotice>& previous);

    AppNoticeCenter& noticeCenter_;
    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    QUuid summaryDiscoveryGeneration_;
    QHash<QUuid, RecordingSummaryDiscovery> summaryDiscoveryWindows_;
    RecordingState state_ = RecordingState::idle;
    int activeTranscriptionCount_ = 0;
    std::optional<BackgroundProcessingPhase> backgroundProcessingPhase_;
    bool isFinalizingRecording_ = false;
    bool isNotHearingSpeech_ = false;
    std::optional<QString> errorMessage_;
    std::optional<RecordingError> recordingError_;
    std::optional<RecordingStartFailure> startFailure_;
    std::optional<RecordingStopNotice> stopNotice_;
    std::optional<TransientNotice> transientNotice_;
    std::optional<QString> lastTranscriptPath_;
    bool hasCompletedOnboarding_;
    bool hasCompletedMeetingDetectionOnboarding_;
};

} // namespace corvel
