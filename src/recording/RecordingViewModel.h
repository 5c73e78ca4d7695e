#pragma once

#include "account/AccountModel.h"
#include "account/RecordingAllowanceRestored.h"
#include "account/RecordingAuthorization.h"
#include "api/APIRecordingFinalizationStatus.h"
#include "audio/AudioQuality.h"
#include "audio/CaptureProblem.h"
#include "foundation/CancellationToken.h"
#include "foundation/SerialWorker.h"
#include "foundation/TaskHandle.h"
#include "notices/MeetingDetectionApp.h"
#include "notices/RecordingsFolderState.h"
#include "recording/ActiveRecordingMarker.h"
#include "recording/RecordingController.h"
#include "recording/RecordingDurationLimit.h"
#include "recording/RecordingFinalization.h"
#include "recording/RecordingFinalizationHost.h"
#include "recording/RecordingQuotaWarningSession.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingStartFailure.h"
#include "recording/RecordingStopReason.h"
#include "recording/RecoveryAction.h"
#include "recording/RetryableOperation.h"
#include "recording/TransientNotice.h"
#include "transcription/LiveTranscriptionLimits.h"
#include "transcription/LiveTranscriptionResult.h"
#include "transcription/RealtimeTranscriptionProviderRegistry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvel {

class AccountModel;
class ActiveRecordingMarkerStore;
class Announcer;
class AppPreferencesModel;
class AppPresentationModel;
class AsyncClock;
class LiveTranscriptionController;
class MeetingDetectionControlling;
class NuvraContextRepository;
class NuvraStreaming;
class NotesWindowRequesting;
class PendingMeetingsTracking;
class PermissionManager;
class PermissionStatusModel;
class PowerEvents;
class RealtimeTranscriptionProviderResolving;
class RecordingLevelsModel;
class RecordingPreferencesStore;
class RecordingSourceMuteModel;
class RecordingStatusModel;
class RecordingTimerModel;
class RecordingTranscriptModel;
class RecordingsFolderCoordinator;
class SystemNotificationController;
class TranscriptionSettingsModel;
class UserDefaults;
struct TranscriptionOutput;

// The one object that drives a recording's life: the start gate (account, plan, permissions), live
// transcription and the recorder, the crash marker, the duration limit and allowance warnings, the
// stops nobody asked for (allowance, maximum, sleep, transcription failure, unanswered meeting end),
// the discard of recordings under 5 s, the recordings folder, the retry banner's commands. It has no
// values of its own to show: it writes the small models the views read. One instance for the life of
// the app; main thread only.
//
// What happens after a stop is the note finalisation's, attached through `RecordingFinalization`;
// the finalisation in turn sees this object only as its `RecordingFinalizationHost`.
//
// Coroutines hold `this` behind a QPointer checked after every resumption; what a stop hands on
// (session, pending meeting, live result) is copied before its first wait, so a new recording may
// start while an earlier one is still being finished.
class RecordingViewModel : public RecordingFinalizationHost {
    Q_OBJECT

public:
    // The duration in seconds of an audio file; 0 when it cannot be read.
    using AudioDurationReader = std::function<QCoro::Task<double>(QString path)>;
    // Asks whether the microphone may be recorded.
    using MicrophoneAccessCheck = std::function<QCoro::Task<bool>()>;
    // A first summary of a stopped meeting from its live transcript, while the service's note is made.
    using ProvisionalSummarizer = std::function<QCoro::Task<std::optional<QString>>(QUuid clientID)>;

    // The calendar event taking place at a moment, as far as a start needs it.
    struct ScheduledMeeting {
        QString title;
        QStringList attendeeNames;
    };
    using ScheduledMeetingProvider = std::function<std::optional<ScheduledMeeting>(const QDateTime& at)>;

    // A page of the desktop's settings that a recovery action opens.
    enum class SettingsPage { sound, network };
    using SettingsPageOpener = std::function<void(SettingsPage page)>;

    // Everything the view model works with. None of the pointers is owned: the composition root keeps
    // each alive longer than the view model. Those marked optional may be null; the view model builds
    // a recorder controller, a marker store, an assistant service and an assistant context of its own
    // when none is given.
    struct Dependencies {
        RecordingStatusModel* recordingStatusModel = nullptr;
        RecordingLevelsModel* recordingLevelsModel = nullptr;
        RecordingTimerModel* recordingTimerModel = nullptr;
        RecordingTranscriptModel* recordingTranscriptModel = nullptr;
        RecordingSourceMuteModel* recordingSourceMuteModel = nullptr;
        PermissionStatusModel* permissionStatusModel = nullptr;
        AppPreferencesModel* appPreferencesModel = nullptr;
        TranscriptionSettingsModel* transcriptionSettingsModel = nullptr;
        NotesWindowRequesting* meetingNotesWindowModel = nullptr;
        PendingMeetingsTracking* pendingMeetingsModel = nullptr;
        AppPresentationModel* appPresentationModel = nullptr;
        PermissionManager* permissionManager = nullptr;
        RecordingPreferencesStore* preferencesStore = nullptr;
        RecordingsFolderCoordinator* recordingsFolderCoordinator = nullptr;
        const AsyncClock* clock = nullptr;
        UserDefaults* userDefaults = nullptr;

        // Optional.
        AccountModel* accountModel = nullptr;
        ProvisionalSummarizer provisionalSummarizer;
        // The calendar's event at a recording's start, for its title and attendees.
        ScheduledMeetingProvider scheduledMeetingProvider;
        MeetingDetectionControlling* meetingDetectionController = nullptr;
        RecordingController* recordingController = nullptr;
        // The recorders of the controller built here; the app's factory when absent.
        RecordingController::RecorderFactory makeRecorder;
        // The pending-note writer's duration reader; the WAV header's when absent.
        AudioDurationReader audioDuration;
        // Live transcription's providers; without them every live session fails unauthenticated.
        const RealtimeTranscriptionProviderResolving* realtimeTranscriptionProviders = nullptr;
        LiveTranscriptionLimits liveTranscriptionLimits;
        ActiveRecordingMarkerStore* activeRecordingMarkerStore = nullptr;
        SystemNotificationController* systemNotificationController = nullptr;
        Announcer* announcer = nullptr;
        PowerEvents* powerEvents = nullptr;
        // Assistant requests on pending meetings. When absent, a service on the default configuration
        // whose every request fails unauthenticated.
        const NuvraStreaming* nuvraService = nullptr;
        // The assistant's context of pending meetings, fed with the live transcript; when absent, one of
        // the view model's own (12 cached snapshots, 0.35 s debounce).
        NuvraContextRepository* nuvraContextRepository = nullptr;
        // The permission manager's microphone check when absent.
        MicrophoneAccessCheck microphoneAccess;
        // The desktop's settings tool when absent.
        SettingsPageOpener settingsPageOpener;
    };

    static constexpr double kMaximumRecordingDuration = RecordingDurationLimit::kMaximumRecordingDuration;
    static constexpr double kMinimumRecordingDuration = 5.0;
    static constexpr double kTransientNoticeDuration = 5.0;
    static constexpr double kSilenceWarningDelay = 60.0;
    static constexpr double kSilenceWarningRecheck = 10.0;
    static constexpr double kLiveSampleRate = 24000.0;
    static constexpr int kContextSnapshotCacheLimit = 12;
    static constexpr double kContextDebounce = 0.35;

    // Throws std::invalid_argument when a required collaborator is missing.
    explicit RecordingViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~RecordingViewModel() override;

    // Collaborators.
    RecordingStatusModel& recordingStatusModel() const override { return status_; }
    RecordingController& recordingController() const { return *recordingController_; }
    LiveTranscriptionController& liveTranscriptionController() const { return *liveTranscription_; }
    ActiveRecordingMarkerStore& activeRecordingMarkerStore() const override { return *markerStore_; }
    PendingMeetingsTracking& pendingMeetingsModel() const { return pendingMeetings_; }
    const NuvraStreaming& nuvraService() const { return *nuvraService_; }
    NuvraContextRepository& nuvraContextRepository() const { return *nuvraContextRepository_; }
    AccountModel* accountModel() const override { return account_; }
    // The welcome flow asks for permissions through these, once per run.
    AppPresentationModel& appPresentationModel() const { return presentation_; }
    PermissionManager& permissionManager() const { return permissionManager_; }

    // Derived state.
    bool canRecord() const;
    AudioQuality audioQuality() const;
    bool shouldStartLiveTranscription() const;
    std::optional<TransientNotice> transientNotice() const;
    void setTransientNotice(std::optional<TransientNotice> notice);

    // The signed-in user's id, nothing in every other account status.
    std::optional<QString> recordingOwnerID() const override;

    // Start.
    void toggleRecording();
    QCoro::Task<bool> startNewRecording();
    QCoro::Task<bool> startRecordingFromMeetingDetectionPrompt();
    QCoro::Task<void> startRecording();
    void toggleMicrophoneMute();
    std::optional<QString>
    accountChangeDuringRecordingStart(const std::optional<QString>& admittedOwnerID) const;

    // Stop.
    QCoro::Task<void> stopRecording();

    // Unrequested stops and account announcements.
    QCoro::Task<void> stopForSystemSleep(QDateTime at);
    QCoro::Task<void> handleSystemDidWake();
    void handleLiveTranscriptionTerminalFailure(const QDateTime& at);
    void stopForUnansweredMeetingEnded(const MeetingDetectionApp& app, double waitedSeconds);
    void announceUnrequestedStop(const RecordingStopReason& reason);
    QCoro::Task<void> stopRecordingFromMeetingEndedReminder();
    void dismissMeetingEndedReminder();
    void announceRemoteSignOut(const std::optional<QString>& reason);
    void announceAllowanceRestored(const RecordingAllowanceRestored& restored);
    const std::optional<QDateTime>& systemWillSleepAt() const { return systemWillSleepAt_; }

    // Recordings folder.
    void openRecordingsFolder();
    void chooseCustomRecordingsFolder();
    void refreshRecordingsFolderState();
    void applyRecordingsFolderState(const RecordingsFolderState& state);

    // Onboarding.
    void completeOnboarding();

    // Limits, quota warnings and transient notices.
    static RecordingDurationLimit recordingDurationLimit(const std::optional<APIEntitlement>& entitlement,
                                                         const QDateTime& now);
    void resetRecordingDurationGuard();
    void scheduleMaximumRecordingDurationStop();
    void handleRecordingDurationUpdate(double seconds);
    void requestMaximumRecordingDurationStop();
    void deliverQuotaWarningIfNeeded(double afterRecordingDuration);
    void showTransientNotice(const QString& message, const TransientNotice::Kind& kind,
                             bool clearsAutomatically) override;
    const std::optional<RecordingDurationLimit>& activeRecordingDurationLimit() const {
        return activeRecordingDurationLimit_;
    }
    const std::optional<RecordingQuotaWarningSession>& quotaWarningSession() const {
        return quotaWarningSession_;
    }

    // Silence warning; the views dismiss it through `dismissSilenceWarning`.
    void startSilenceWarning();
    void endSilenceWarning();
    void dismissSilenceWarning();

    // Retry banner.
    void retryLastOperation();
    void dismissError();
    void performRecoveryAction(const RecoveryAction& action);
    const std::optional<RetryableOperation>& pendingRetryOperation() const { return pendingRetryOperation_; }
    const std::optional<QUuid>& retryingPendingNoteSaveID() const { return retryingPendingNoteSaveID_; }
    bool hasStickyTranscriptionFailure() const { return hasStickyTranscriptionFailure_; }
    void pendingNoteSaved(const std::optional<QString>& errorNote) override;
    void pendingNoteSaveFailed(const RecordingError& shown, RetryableOperation retry) override;
    bool awaitsPendingNoteSaveRetry(const QUuid& meetingID) const override;
    void clearPendingNoteSaveFailure(const QUuid& meetingID) override;

    // The stages after the stop, run by the attached finalisation; nothing happens without one.
    void attachFinalization(RecordingFinalization* finalization) override { finalization_ = finalization; }
    QCoro::Task<void> finishRecording(RecordingSession session, std::optional<QUuid> pendingMeetingID,
                                      LiveTranscriptionResult liveResult);
    QCoro::Task<void> reconcilePendingRecordings();

    const std::optional<QUuid>& activePendingMeetingID() const override { return activePendingMeetingID_; }
    // Nothing else (a recovery after a wake, a repair) may take such a meeting up meanwhile.
    bool isBeingRecorded(const QUuid& meetingID) const override {
        return activePendingMeetingID_ == meetingID || finishingMeetingIDs_.contains(meetingID);
    }
    void endFinishingHold(const QUuid& meetingID) override { finishingMeetingIDs_.remove(meetingID); }
    bool isStartingRecording() const { return isStartingRecording_; }
    bool isStoppingRecording() const { return isStoppingRecording_; }
    // Speaks `text` through the announcer, when there is one.
    void announce(const QString& text) const override;

Q_SIGNALS:
    // The settings recovery action: the app brings its main window to the front.
    void openSettingsRequested();

private:
    void syncPermissionStatusFromManager();
    void ensureActiveProviderSelections();
    void setupObservations();
    void setupPowerObservations();
    void installCallbacks();
    void handleSystemWillSleep();
    void handleCaptureProblem(const CaptureProblem& problem);
    void handleLiveOutput(const std::optional<TranscriptionOutput>& output);
    RecordingAuthorization currentAuthorization() const;
    QString localized(const QString& key) const;

    // Start.
    void failStart(const QString& message, std::optional<RecordingStartFailure> failure);
    QCoro::Task<void> abandonRecordingStartedByAnotherAccount(RecordingSession session,
                                                              std::optional<QString> ownerID);
    void writeMarker(const RecordingSession& session, const QUuid& meetingID,
                     const std::optional<QString>& ownerID) const;

    // Stop.
    QCoro::Task<void> discardTooShortRecording(RecordingSession session, double elapsed,
                                               std::optional<QString> ownerID);
    QCoro::Task<void> handleLostSession();
    QCoro::Task<void> discardTooShortRecordingFile(QString path);
    void logDelivery(const RealtimeDeliveryReport& report, const QString& audioPath,
                     const QDateTime& stoppedAt);
    void startProvisionalSummary(const QUuid& clientID, const QUuid& pendingMeetingID);
    void scheduleContextUpdate(const QUuid& meetingID, const TranscriptionOutput& output, qint64 version,
                               const QDateTime& updatedAt);
    void removeContext(const QUuid& meetingID);
    void unmuteSources();
    void beginFinalizing();
    void endFinalizing();

    // Fire-and-forget work on the main thread; each body checks the view model after every wait.
    static void launch(std::function<QCoro::Task<void>()> body);
    // The same, begun on the next turn of the event loop: after whoever is running now has finished,
    // as the app installing its hooks right after building the view model.
    static void launchLater(std::function<QCoro::Task<void>()> body);

    RecordingStatusModel& status_;
    RecordingLevelsModel& levels_;
    RecordingTimerModel& timer_;
    RecordingTranscriptModel& transcript_;
    RecordingSourceMuteModel& mute_;
    PermissionStatusModel& permissionStatus_;
    AppPreferencesModel& preferences_;
    TranscriptionSettingsModel& transcriptionSettings_;
    NotesWindowRequesting& notesWindow_;
    PendingMeetingsTracking& pendingMeetings_;
    AppPresentationModel& presentation_;
    PermissionManager& permissionManager_;
    RecordingPreferencesStore& preferencesStore_;
    RecordingsFolderCoordinator& folderCoordinator_;
    const AsyncClock& clock_;
    UserDefaults& defaults_;
    QPointer<AccountModel> account_;
    ProvisionalSummarizer provisionalSummarizer_;
    ScheduledMeetingProvider scheduledMeetingProvider_;
    MeetingDetectionControlling* detection_;
    SystemNotificationController* notifications_;
    Announcer* announcer_;
    PowerEvents* powerEvents_;
    MicrophoneAccessCheck microphoneAccess_;
    SettingsPageOpener settingsPageOpener_;
    std::shared_ptr<SerialWorker> worker_;
    AudioDurationReader audioDuration_;

    std::unique_ptr<RecordingController> ownedRecordingController_;
    RecordingController* recordingController_;
    std::unique_ptr<RealtimeTranscriptionProviderRegistry> ownedProviders_;
    std::unique_ptr<LiveTranscriptionController> liveTranscription_;
    std::unique_ptr<ActiveRecordingMarkerStore> ownedMarkerStore_;
    ActiveRecordingMarkerStore* markerStore_;
    std::unique_ptr<NuvraStreaming> ownedNuvraService_;
    const NuvraStreaming* nuvraService_;
    std::unique_ptr<NuvraContextRepository> ownedNuvraContextRepository_;
    NuvraContextRepository* nuvraContextRepository_;

    QPointer<RecordingFinalization> finalization_;

    std::optional<RetryableOperation> pendingRetryOperation_;
    std::optional<QUuid> retryingPendingNoteSaveID_;
    std::vector<std::shared_ptr<void>> observations_;
    TaskHandle<void> maximumRecordingDurationTask_;
    std::optional<RecordingDurationLimit> activeRecordingDurationLimit_;
    bool hasRequestedMaximumDurationStop_ = false;
    bool isStoppingRecording_ = false;
    bool isStartingRecording_ = false;
    bool hasStickyTranscriptionFailure_ = false;
    std::optional<QDateTime> systemWillSleepAt_;
    std::optional<RecordingQuotaWarningSession> quotaWarningSession_;
    TaskHandle<void> transientNoticeTask_;
    std::optional<QUuid> activePendingMeetingID_;
    // The error shown for a capture problem of the running recording, so the recorder's "better
    // again" report clears that error and no other.
    std::optional<QUuid> captureProblemErrorID_;
    // Meetings whose stop cleared activePendingMeetingID_ but whose finish has not saved the note.
    QSet<QUuid> finishingMeetingIDs_;
    TaskHandle<void> silenceWarningTask_;
    bool hasHeardSpeechThisRecording_ = false;
    bool isSilenceWarningDismissed_ = false;

    // When the running recording's recorder had started, on the uptime clock: the too-short check
    // measures on it, so a wall clock set back never makes a long recording look short.
    std::chrono::nanoseconds recorderStartedUptime_{0};
    // Stops between their first step and the end of their hand-off; finalising shows while any runs.
    int runningStops_ = 0;
    // Counts starts, so work of an earlier recording can tell that a new one has begun.
    quint64 startGeneration_ = 0;
};

} // namespace corvel
