#pragma once

#include "app/AppBootstrap.h"
#include "app/AppPlaces.h"
#include "app/AppStepObserver.h"
#include "foundation/KeychainStore.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "recording/RecordingController.h"
#include "ui/menubar/MenuContentModels.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <memory>

class QNetworkAccessManager;

namespace corvel {

class AppUpdater;
class DesktopApplicationRegistry;
class DesktopReduceMotion;
class DesktopURLOpener;
class MeetingDetectionApplicationResolver;
class QtApplicationActivitySource;
class StatusLabelAnnouncer;
class AsyncClock;
class CaptureTapRegistry;
class CorvelApplicationAppearanceModifier;
class CorvelThemePalettes;
class DesktopColorScheme;
class FreedesktopNotificationCenter;
class KeychainBackend;
class KeychainSessionStore;
class LogindPowerEvents;
class MeetingDetectionController;
class MeetingDetectionControllerAdapter;
class MeetingDetectionPromptCooldownStoring;
class MeetingInputMonitoring;
class MeetingNotesWindowRequests;
class NuvraContextRepository;
class ActiveRecordingMarkerStore;
class PendingMeetingsTrackingAdapter;
class RecordingFinalizer;
class SessionCoordinator;
class SystemNotificationController;
class UserDefaults;
class RecordingViewModel;

// The application: it builds every model and service once, in a fixed order, and owns them for the
// life of the process. The start builds the composition root's inputs, waits once (on the keychain
// worker: the retired keychain items go, then the session is read), runs the composition root,
// switches on the process-wide services (allowance refresh, telemetry, notifications, appearance,
// updater) and builds the recording view model with its controllers and the note finalisation.
//
// Quitting runs none of this backwards: a recording in progress is not stopped and its marker stays,
// so the next start picks it up. Main thread only.
class DivuzoRoredarApp : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        AppPlaces places = AppPlaces::standard();
        // The system clock when absent.
        std::shared_ptr<const AsyncClock> clock;
        // The waits of the note finalisation, pending meetings and note files; `clock` when absent.
        std::shared_ptr<const AsyncClock> waitClock;
        // The recorders; the sound server's when absent (over the permission manager's taps).
        RecordingController::RecorderFactory makeRecorder;
        // The user defaults over `places.defaultsFile`; made here when absent.
        std::shared_ptr<UserDefaults> defaults;
        // Where the app's secrets are kept; the desktop's Secret Service when absent.
        std::shared_ptr<KeychainBackend> keychainBackend;
        // Where notifications and the colour scheme are asked.
        QDBusConnection sessionBus = QDBusConnection::sessionBus();
        // Where sleep and wake are heard; none: the system bus.
        std::optional<QDBusConnection> systemBus;
        // Whether the user is in the app, so a notice shows there rather than on the desktop; the
        // desktop's focus when absent.
        std::function<bool()> isApplicationActive;
        AppStepObserver observer;
    };

    // Builds the app. The only wait is the keychain's; the rest runs on this turn of the loop.
    static QCoro::Task<std::unique_ptr<DivuzoRoredarApp>> start(Inputs inputs);
    // The names of the start's steps, in order; the composition root's steps come within "bootstrap".
    static const QStringList& stepNames();

    ~DivuzoRoredarApp() override;

    UserDefaults& defaults() const { return *defaults_; }
    const AppPlaces& places() const { return places_; }
    AppBootstrap& bootstrap() { return bootstrap_; }
    RecordingViewModel& model() const { return *model_; }
    RecordingFinalizer& finalizer() const { return *finalizer_; }
    SystemNotificationController& systemNotifications() const { return *systemNotifications_; }
    AppUpdater& appUpdater() const { return *appUpdater_; }
    MeetingDetectionController& meetingDetectionController() const { return *detection_; }
    SessionCoordinator& sessionCoordinator() const { return *coordinator_; }
    KeychainSessionStore& sessionStore() const { return *sessionStore_; }
    CorvelApplicationAppearanceModifier& appearance() const { return *appearance_; }
    const std::shared_ptr<const AsyncClock>& clock() const { return clock_; }
    const std::shared_ptr<const AsyncClock>& waitClock() const { return waitClock_; }
    // The signed-in user's id; none otherwise.
    std::optional<QString> ownerID() const;

    // What every meeting-notes window takes from the app.
    MeetingNotesWindowEnvironment windowEnvironment() const;
    // A new session for one meeting-notes window: its notes view model, audio player and skill store,
    // and the work that runs while the window is open. Every window (and the road) gets its own here.
    std::unique_ptr<MeetingNotesWindowSession> makeWindowSession() const;
    // What the tray's panel reads and acts on.
    MenuContentModels menuContentModels() const;
    const MeetingDetectionApplicationResolver& applicationResolver() const { return *applicationResolver_; }
    // Speaks through the open window's status label; the shell points it at that label.
    StatusLabelAnnouncer& announcer() const { return *announcer_; }

    // Completes once the keychain, the note files and the settings have written what was queued.
    QCoro::Task<void> flushPendingWrites();

private:
    // New engines for a window's audio player: a local recording file, a note streamed from the service.
    NotePlaybackEngine::Factory localPlaybackEngines() const;
    NotePlaybackEngine::Factory streamPlaybackEngines() const;
    explicit DivuzoRoredarApp(Inputs inputs);
    void step(const QString& name) const;
    void switchOnServices();
    void buildRecordingViewModel(RecordingController::RecorderFactory makeRecorder);
    KeychainStore keychain() const;

    AppPlaces places_;
    AppStepObserver observer_;
    std::shared_ptr<const AsyncClock> clock_;
    std::shared_ptr<const AsyncClock> waitClock_;
    QDBusConnection sessionBus_;
    std::function<bool()> isApplicationActive_;
    std::optional<QDBusConnection> systemBus_;
    std::shared_ptr<KeychainBackend> keychainBackend_;

    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<SerialWorker> keychainWorker_;
    std::shared_ptr<SerialWorker> uploadWorker_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<RecordingPreferencesStore> preferencesStore_;
    std::unique_ptr<RecordingsFolderCoordinator> folderCoordinator_;
    std::shared_ptr<CaptureTapRegistry> taps_;
    std::unique_ptr<PermissionManager> permissionManager_;
    std::shared_ptr<KeychainSessionStore> sessionStore_;
    std::shared_ptr<SessionCoordinator> coordinator_;
    AppBootstrap bootstrap_;
    std::unique_ptr<FreedesktopNotificationCenter> notificationCenter_;
    std::unique_ptr<SystemNotificationController> systemNotifications_;
    std::unique_ptr<DesktopColorScheme> colorScheme_;
    std::unique_ptr<CorvelThemePalettes> palettes_;
    std::unique_ptr<CorvelApplicationAppearanceModifier> appearance_;
    std::unique_ptr<AppUpdater> appUpdater_;
    std::unique_ptr<LogindPowerEvents> powerEvents_;
    std::unique_ptr<StatusLabelAnnouncer> announcer_;
    std::unique_ptr<QtApplicationActivitySource> activity_;
    std::unique_ptr<DesktopURLOpener> urlOpener_;
    std::unique_ptr<DesktopReduceMotion> reduceMotion_;
    std::unique_ptr<DesktopApplicationRegistry> applicationRegistry_;
    std::unique_ptr<MeetingDetectionApplicationResolver> applicationResolver_;
    std::unique_ptr<MeetingInputMonitoring> inputMonitor_;
    std::unique_ptr<MeetingDetectionPromptCooldownStoring> cooldownStore_;
    std::unique_ptr<MeetingDetectionController> detection_;
    std::unique_ptr<MeetingDetectionControllerAdapter> detectionAdapter_;
    std::unique_ptr<RecordingController> recordingController_;
    std::unique_ptr<NuvraContextRepository> contextRepository_;
    std::unique_ptr<ActiveRecordingMarkerStore> markerStore_;
    std::unique_ptr<PendingMeetingsTrackingAdapter> pendingMeetingsTracking_;
    std::unique_ptr<MeetingNotesWindowRequests> windowRequests_;
    std::unique_ptr<RecordingViewModel> model_;
    // A child of the view model.
    RecordingFinalizer* finalizer_ = nullptr;
};

} // namespace corvel
