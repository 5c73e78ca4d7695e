#pragma once

#include "detection/MeetingDetectionProcessState.h"
#include "detection/MeetingEndedReminder.h"

#include "foundation/TaskHandle.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace corvel {

class AccountModel;
class AppPreferencesModel;
class AsyncClock;
class MeetingDetectionPromptCooldownStoring;
class MeetingDetectionPromptModel;
class MeetingEndedReminderModel;
class MeetingInputMonitoring;
class RecordingStatusModel;

// Turns the input monitor's reports into the offer to record: a selected meeting app or browser
// that starts using the microphone gets one prompt per call, withdrawn when the call ends
// unanswered, cooled down when dismissed. While recording it watches the tracked apps for the
// meeting's end, shows the meeting-ended reminder once per recording and, when that goes
// unanswered, announces it with `unansweredMeetingEnded`.
//
// Main thread only. Reports arrive from the monitor's thread as queued calls, in order. Every delay
// is a task sleeping on the injected clock; it holds the controller through a QPointer and ends
// with the controller, whose destructor cancels it.
class MeetingDetectionController : public QObject {
    Q_OBJECT

public:
    struct Timings {
        double cooldown = 900;              // seconds a dismissed app stays quiet
        double inputReleaseDebounce = 30;   // silence after which a prompt is withdrawn, a meeting ended
        double reminderAutoStopDelay = 600; // unanswered reminder until the recording stops
    };

    // Not owned: the composition root keeps every collaborator alive longer than this controller
    // (the monitor included: the destructor detaches from it). Drops the cooldowns that have
    // expired by now.
    MeetingDetectionController(AppPreferencesModel& preferences, MeetingDetectionPromptModel& promptModel,
                               MeetingEndedReminderModel& meetingEndedReminderModel,
                               const RecordingStatusModel& recordingStatusModel,
                               MeetingInputMonitoring& inputMonitor, const AsyncClock& clock,
                               MeetingDetectionPromptCooldownStoring& cooldownStore,
                               std::function<bool()> canOfferRecording, Timings timings,
                               QObject* parent = nullptr);
    ~MeetingDetectionController() override;

    // The production offer rule: the account policy over the account model's current authorization
    // and update requirement; true once the account model is gone.
    static std::function<bool()> accountOfferRule(AccountModel* account);

    void start();
    void handleProcessInputChange(const MeetingDetectionProcessState& state);
    // The prompt's answers: not now (cooldown), stop detecting this app, and accept (called just
    // before the recording starts).
    void dismissActivePrompt();
    void disableActivePromptApp();
    void clearActivePrompt();
    // For every published value of the detection switch and the app selection.
    void handlePreferencesChanged();
    // The account became able to record again.
    void reconsiderActiveCalls();

    void handleRecordingStarted();
    void handleRecordingStopped();
    // The user answered the reminder (keep or stop); no second reminder follows in this recording.
    void clearMeetingEndedReminder();

    // Ends the app's pending prompt withdrawal: a showing prompt of the app is filed as a missed call
    // when `callEnded`, else just cleared. An app without a pending withdrawal is left alone.
    void completePromptWithdrawal(const QString& bundleID, bool callEnded);
    void cancelPendingMeetingEndedChecks();
    // Cancels and forgets the reminder's auto-stop, so `unansweredMeetingEnded` does not follow.
    void cancelReminderAutoStop();

    MeetingDetectionPromptModel& promptModel() const { return promptModel_; }
    MeetingEndedReminderModel& meetingEndedReminderModel() const { return meetingEndedReminderModel_; }

    bool isStarted() const { return isStarted_; }
    const std::map<QString, std::set<qint32>>& activeInputPIDsByApp() const { return activeInputPIDsByApp_; }
    const std::set<QString>& promptedAppsInActiveSession() const { return promptedAppsInActiveSession_; }
    std::set<QString> pendingPromptWithdrawals() const;
    const std::set<QString>& meetingAppsDuringRecording() const { return meetingAppsDuringRecording_; }
    std::set<QString> pendingMeetingEndedChecks() const;
    bool hasRemindedDuringCurrentRecording() const { return hasRemindedDuringCurrentRecording_; }
    bool hasReminderAutoStop() const { return reminderAutoStopTask_.has_value(); }

Q_SIGNALS:
    // Once, when a reminder went unanswered for its delay while still recording.
    void unansweredMeetingEnded(const MeetingEndedReminder& reminder);

private:
    struct PendingPromptWithdrawal {
        QDateTime releasedAt;
        TaskHandle<> task;
    };

    QDateTime now() const;
    TaskHandle<> after(double seconds, std::function<void(MeetingDetectionController&)> then);
    bool isRecording() const;
    bool isEligible(const QString& bundleID) const;

    bool shouldAllowPrompts(const MeetingDetectionApp& app) const;
    void maybePresentPrompt(const MeetingDetectionApp& app);
    void schedulePromptWithdrawal(const MeetingDetectionApp& app);
    void resolvePromptWithdrawalOnResume(const MeetingDetectionApp& app);

    void handleInputStarted(const MeetingDetectionApp& app);
    void handleInputEnded(const MeetingDetectionApp& app);
    bool shouldConsiderMeetingEnded(const MeetingDetectionApp& app) const;
    bool hasActiveTrackedMeetingInput() const;
    void confirmMeetingEnded(const MeetingDetectionApp& app);
    void scheduleReminderAutoStop(const MeetingEndedReminder& reminder);
    void expireReminder(const MeetingEndedReminder& reminder);
    void trackEligibleAppsWithInput();

    AppPreferencesModel& preferences_;
    MeetingDetectionPromptModel& promptModel_;
    MeetingEndedReminderModel& meetingEndedReminderModel_;
    const RecordingStatusModel& recordingStatusModel_;
    MeetingInputMonitoring& inputMonitor_;
    const AsyncClock& clock_;
    MeetingDetectionPromptCooldownStoring& cooldownStore_;
    std::function<bool()> canOfferRecording_;
    Timings timings_;

    bool isStarted_ = false;
    std::map<QString, std::set<qint32>> activeInputPIDsByApp_;
    std::set<QString> promptedAppsInActiveSession_;
    std::map<QString, PendingPromptWithdrawal> pendingPromptWithdrawals_;
    std::set<QString> meetingAppsDuringRecording_;
    std::map<QString, TaskHandle<>> pendingMeetingEndedTasks_;
    bool hasRemindedDuringCurrentRecording_ = false;
    std::optional<TaskHandle<>> reminderAutoStopTask_;
};

} // namespace corvel
