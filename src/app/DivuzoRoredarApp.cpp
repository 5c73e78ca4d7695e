/*
 * Builds the application's long-lived objects in a fixed order and hands out bundles of pointers
 * to them. start drives it: the constructor makes the local stores and workers, one awaited
 * keychain read brings the session, the bootstrap factory makes the models, switchOnServices sets
 * the desktop services going, and buildRecordingViewModel joins recorder, detection and note
 * finalisation. Stages announce themselves through step under the names that stepNames lists
 * beforehand. This object stays the owner, so what takes the bundles for windows, sessions and the
 * tray menu must not outlive it. flushPendingWrites waits until queued writes have reached their
 * stores.
 */
#include "app/DivuzoRoredarApp.h"

#include "account/AccountModel.h"
#include "account/KeychainSessionStore.h"
#include "account/SessionCoordinator.h"
#include "api/LiveCorvelAPIClient.h"
#include "app/AppBootstrapFactory.h"
#include "app/MeetingNotesWindowRequests.h"
#include "app/PendingMeetingsTrackingAdapter.h"
#include "app/StatusLabelAnnouncer.h"
#include "assistant/NuvraContextRepository.h"
#include "audio/CaptureTapRegistry.h"
#include "audio/PermissionManager.h"
#include "detection/CoreAudioMeetingInputMonitor.h"
#include "detection/MeetingDetectionApplicationResolver.h"
#include "detection/MeetingDetectionCatalog.h"
#include "detection/MeetingDetectionController.h"
#include "detection/MeetingDetectionControllerAdapter.h"
#include "detection/UserDefaultsMeetingDetectionPromptCooldownStore.h"
#include "detection/calendar/CalendarModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "foundation/AppInfo.h"
#include "foundation/AppTelemetry.h"
#include "foundation/AppTelemetryEvent.h"
#include "foundation/KeychainStore.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/SerialWorker.h"
#include "foundation/SystemClock.h"
#include "foundation/UserDefaults.h"
#include "notes/CorvelAudioResourceLoader.h"
#include "notes/MeetingNotesStore.h"
#include "notes/PendingNoteWriter.h"
#include "notes/PulseNotePlaybackEngine.h"
#include "notes/StreamedAudioByteSource.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "notices/AppIconStyle.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "notices/AppUpdater.h"
#include "notices/AppVersion.h"
#include "notices/CorvelApplicationAppearanceModifier.h"
#include "notices/FeedSoftwareUpdater.h"
#include "notices/FileAppNoticeInboxStore.h"
#include "notices/SystemNotificationController.h"
#include "platform/DesktopApplicationRegistry.h"
#include "platform/DesktopColorScheme.h"
#include "platform/DesktopReduceMotion.h"
#include "platform/DesktopURLOpener.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "platform/LogindPowerEvents.h"
#include "platform/QtApplicationActivitySource.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/KeychainRecordingPreferences.h"
#include "recording/RecordingPreferencesStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingViewModel.h"
#include "recording/RecordingsFolderCoordinator.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/CorvelTypography.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>

namespace corvel {
namespace {

// The order is that of the step calls in the constructor, start, switchOnServices and
// buildRecordingViewModel, which repeat the names as literals. A step added, renamed or moved
// there has to change here too.
const QStringList kStepNames = {
    QStringLiteral("fonts"),
    QStringLiteral("defaultsAndEnvironment"),
    QStringLiteral("preferencesStore"),
    QStringLiteral("recordingsFolderCoordinator"),
    QStringLiteral("permissionManager"),
    QStringLiteral("sessionKeychain"),
    QStringLiteral("apiClient"),
    QStringLiteral("sessionCoordinator"),
    QStringLiteral("bootstrap"),
    QStringLiteral("quotaRefresh"),
    QStringLiteral("telemetry"),
    QStringLiteral("systemNotifications"),
    QStringLiteral("appearance"),
    QStringLiteral("appIcon"),
    QStringLiteral("fields"),
    QStringLiteral("updater"),
    QStringLiteral("recordingViewModel"),
    QStringLiteral("model"),
    QStringLiteral("onboarding"),
};

// Within "recordingViewModel": what the app builds for the view model, then the view model itself
// (its live transcription, the permission and provider sync, detection's start, its callbacks and
// the reconciliation of unfinished recordings), then the note finalisation it hands its stages to.
const QStringList kRecordingViewModelSteps = {
    QStringLiteral("meetingDetectionController"), QStringLiteral("recordingController"),
    QStringLiteral("nuvraContextRepository"),     QStringLiteral("activeRecordingMarkerStore"),
    QStringLiteral("recordingViewModelBuilt"),    QStringLiteral("recordingFinalizer"),
};

} // namespace

// Built once, on the first call, by inserting the nested steps right after the step they run in.
// Around the bootstrap the list reads "sessionCoordinator", "bootstrap", the factory's own names,
// then "quotaRefresh".
const QStringList& DivuzoRoredarApp::stepNames() {
    static const QStringList names = [] {
        QStringList all;
        for (const QString& name : kStepNames) {
            all.append(name);
            if (name == QLatin1String("bootstrap")) {
                all.append(AppBootstrapFactory::stepNames());
            } else if (name == QLatin1String("recordingViewModel")) {
                all.append(kRecordingViewModelSteps);
            }
        }
        return all;
    }();
    return names;
}

// waitClock_ falls back to the member clock_, not to the input, which has been moved from by then.
// Members are initialised in the order the class declares them, so clock_ must stay declared
// before waitClock_. Without a separate wait clock both are the same object.
DivuzoRoredarApp::DivuzoRoredarApp(Inputs inputs)
    : places_(std::move(inputs.places))
    , observer_(std::move(inputs.observer))
    , clock_(inputs.clock ? std::move(inputs.clock) : std::make_shared<SystemClock>())
    , waitClock_(inputs.waitClock ? std::move(inputs.waitClock) : clock_)
    , sessionBus_(std::move(inputs.sessionBus))
    , isApplicationActive_(std::move(inputs.isApplicationActive))
    , systemBus_(std::move(inputs.systemBus))
    , keychainBackend_(inputs.keychainBackend ? std::move(inputs.keychainBackend)
                                              : std::make_shared<SecretServiceKeychainBackend>()) {
    step(QStringLiteral("fonts"));
    CorvelTypography::ensureRegistered();
    step(QStringLiteral("defaultsAndEnvironment"));
    // Defaults given by the caller replace the file entirely; places_.defaultsFile is read only
    // without them.
    defaults_ =
        inputs.defaults ? std::move(inputs.defaults) : std::make_shared<UserDefaults>(places_.defaultsFile);
    // A serial worker runs its jobs in the order they were posted. start relies on this to read
    // the session before the retired items are deleted.
    keychainWorker_ = std::make_unique<SerialWorker>(QStringLiteral("keychain"));
    uploadWorker_ = std::make_shared<SerialWorker>(QStringLiteral("repair-upload"));
    network_ = std::make_unique<QNetworkAccessManager>();
    step(QStringLiteral("preferencesStore"));
    const std::optional<QString> appSupport = places_.appSupport;
    // The path is copied into the lambda. A missing folder does not stop the constructor: the
    // error is thrown only when the lambda is called for the path.
    preferencesStore_ = std::make_unique<RecordingPreferencesStore>(
        *defaults_, std::make_shared<KeychainRecordingPreferences>(keychain()), [appSupport] {
            if (!appSupport) {
                throw FilePaths::FileError();
            }
            return *appSupport;
        });
    step(QStringLiteral("recordingsFolderCoordinator"));
    folderCoordinator_ = std::make_unique<RecordingsFolderCoordinator>(*defaults_);
    step(QStringLiteral("permissionManager"));
    // The same registry goes to the default recorder factory in buildRecordingViewModel, so the
    // permission manager and the recorder work on one set of taps.
    taps_ = std::make_shared<CaptureTapRegistry>();
    permissionManager_ = std::make_unique<PermissionManager>(taps_);
}

DivuzoRoredarApp::~DivuzoRoredarApp() {
    // The view model goes first (the finaliser with it): both refer to the bootstrap's models.
    model_.reset();
    // The finaliser was deleted with the view model as its child, so the pointer dangles until it
    // is cleared.
    finalizer_ = nullptr;
}

// Returns a small value over the shared backend. A copy can go into a job on another thread, as in
// start, without referring back to this object.
KeychainStore DivuzoRoredarApp::keychain() const {
    return KeychainStore(keychainBackend_, places_.keychainService);
}

// Called before the work it names, so when a start fails or hangs, the last name the observer
// heard is the step at fault.
void DivuzoRoredarApp::step(const QString& name) const {
    if (observer_) {
        observer_(name);
    }
}

// The inputs are taken by value because a coroutine's reference parameters could dangle after the
// wait. The caller gets the app only when all steps have run; if one throws, the unique_ptr
// destroys what was built so far.
QCoro::Task<std::unique_ptr<DivuzoRoredarApp>> DivuzoRoredarApp::start(Inputs inputs) {
    // Taken out first: the constructor receives the rest of the inputs and does not keep the
    // recorder factory, which is needed only after the bootstrap.
    RecordingController::RecorderFactory makeRecorder = std::move(inputs.makeRecorder);
    std::unique_ptr<DivuzoRoredarApp> app(new DivuzoRoredarApp(std::move(inputs)));

    // The start's one wait. Keychain calls block, so they run on the keychain worker: the session,
    // the cached entitlement and the device id are read. The items older versions left (the Notion
    // sync item, the provider lists and keys) are deleted after that read, while the window is built:
    // nothing reads them, and their five calls to the keyring no longer hold up the first window.
    app->step(QStringLiteral("sessionKeychain"));
    const KeychainStore keychain = app->keychain();
    // A QCoro task starts running when it is called, not when it is awaited. So the read is under
    // way before the deletion job is posted, and the wait further down covers the read alone.
    auto opening = KeychainSessionStore::open(keychain, *app->keychainWorker_);
    // The keychain is captured by value, so the job depends neither on the app nor on this
    // coroutine's frame.
    app->keychainWorker_->post([keychain] {
        keychain.deleteRetiredNotionSyncConfig();
        keychain.deleteRetiredProviderCredentials();
    });
    // The only suspension in this function. What follows runs in one go, so no other event handler
    // of the main thread comes between the steps below.
    app->sessionStore_ = co_await std::move(opening);

    app->step(QStringLiteral("apiClient"));
    // The lambda is called on the spot. It copies the process variables one by one into the map
    // type that the API configuration takes. The client uses network_ without owning it.
    auto client =
        std::make_shared<LiveCorvelAPIClient>(APIConfiguration::resolved(
                                                  [&] {
                                                      APIConfiguration::Environment environment;
                                                      for (auto it = app->places_.environment.cbegin();
                                                           it != app->places_.environment.cend(); ++it) {
                                                          environment.insert(it.key(), it.value());
                                                      }
                                                      return environment;
                                                  }(),
                                                  app->places_.infoDictionary),
                                              app->network_.get());
    app->step(QStringLiteral("sessionCoordinator"));
    app->coordinator_ = std::make_shared<SessionCoordinator>(client, app->sessionStore_, app->clock_,
                                                             app->places_.infoDictionary);
    // The store writes later, on the keychain worker: a refused session write reaches the user
    // through the coordinator.
    app->sessionStore_->setWriteFailureHandler(
        [coordinator = std::weak_ptr<SessionCoordinator>(app->coordinator_)](
            KeychainBackend::Availability availability) {
            if (const std::shared_ptr<SessionCoordinator> owner = coordinator.lock())
                owner->sessionWriteFailed(availability);
        });

    app->step(QStringLiteral("bootstrap"));
    // Plain pointers in the factory stay owned by this object, while the shared ones are held
    // jointly. The objects must therefore exist before make runs and outlive the bootstrap's
    // models.
    AppBootstrapFactory factory;
    factory.userDefaults = app->defaults_;
    factory.preferencesStore = app->preferencesStore_.get();
    factory.recordingsFolderCoordinator = app->folderCoordinator_.get();
    factory.permissionManager = app->permissionManager_.get();
    factory.sessionPersistence = app->sessionStore_;
    factory.sessionCoordinator = app->coordinator_;
    // Fixed here, not read from the inputs or the preferences.
    factory.calendarEnabled = false;
    factory.calendarEnvironment = app->places_.environment;
    factory.places = app->places_;
    factory.clock = app->clock_;
    factory.waitClock = app->waitClock_;
    factory.network = app->network_.get();
    factory.uploadWorker = app->uploadWorker_;
    factory.observer = app->observer_;
    // The factory reports its own steps to the same observer while it works, which is why
    // stepNames puts its names directly after "bootstrap".
    app->bootstrap_ = factory.make();

    // The order matters: the view model's dependencies include the notification controller that
    // switchOnServices makes, and a null pointer would be passed if the two calls were swapped.
    app->switchOnServices();
    app->buildRecordingViewModel(std::move(makeRecorder));

    app->step(QStringLiteral("onboarding"));
    // Comes last, when the models, services and view model that the first window may use are all
    // in place.
    app->bootstrap_.appPresentationModel->scheduleInitialOnboardingIfNeeded(
        app->bootstrap_.recordingStatusModel->hasCompletedOnboarding());
    co_return app;
}

// Expects bootstrap_ to be filled. The stored preferences are applied once directly and then
// followed through change signals, since a signal alone would miss the value already set at the
// start.
void DivuzoRoredarApp::switchOnServices() {
    AppBootstrap& record = bootstrap_;
    step(QStringLiteral("quotaRefresh"));
    record.accountModel->startQuotaRefresh();

    step(QStringLiteral("telemetry"));
    AppTelemetry& telemetry = AppTelemetry::shared();
    // The user's choice is set before the first event, and the start is recorded only if telemetry
    // is configured and collection is on.
    telemetry.configure(record.appPreferencesModel->anonymousDiagnosticsEnabled());
    if (telemetry.isConfigured() && telemetry.collectionEnabled()) {
        telemetry.record(AppTelemetryEvent::appStarted);
    }

    step(QStringLiteral("systemNotifications"));
    // The name shown to the desktop is looked up once, so it stays in the language of the start.
    // Without a bundle identifier the fixed one is used.
    notificationCenter_ = std::make_unique<FreedesktopNotificationCenter>(
        sessionBus_, LocalizationSupport::localizedString(QStringLiteral("app_name"), *defaults_),
        AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app")));
    if (isApplicationActive_) {
        notificationCenter_->setApplicationActiveProvider(isApplicationActive_);
    }
    // Keeps references to the notification centre and the defaults, so both have to live longer
    // than the controller.
    systemNotifications_ = std::make_unique<SystemNotificationController>(
        *notificationCenter_, *defaults_, MeetingDetectionCatalog::defaultSelectedBundleIDs());
    systemNotifications_->start();

    step(QStringLiteral("appearance"));
    colorScheme_ = std::make_unique<DesktopColorScheme>(sessionBus_);
    palettes_ = std::make_unique<CorvelThemePalettes>();
    appearance_ = std::make_unique<CorvelApplicationAppearanceModifier>(*colorScheme_, *palettes_);
    appearance_->apply(record.appPreferencesModel->appearance());
    AppPreferencesModel* const preferences = record.appPreferencesModel.get();
    // The modifier is the context object, so the connection ends with it and the lambda cannot run
    // on a deleted one.
    connect(preferences, &AppPreferencesModel::appearanceChanged, appearance_.get(),
            [this, preferences] { appearance_->apply(preferences->appearance()); });
    // The desktop's scheme is read once; its change signal keeps the look current afterwards.
    TaskHandle<void>::start([scheme = QPointer(colorScheme_.get())](CancellationToken) -> QCoro::Task<void> {
        // The task is started and not awaited, so a slow answer from the desktop does not hold up
        // the start. The guarded pointer covers the case that the object is gone when the task
        // runs.
        if (DesktopColorScheme* const reading = scheme.data()) {
            co_await reading->refresh();
        }
    });

    step(QStringLiteral("appIcon"));
    // Same pattern as the appearance: the stored style now, later ones through the signal.
    applyToDock(record.appPreferencesModel->appIconStyle());
    connect(preferences, &AppPreferencesModel::appIconStyleChanged, this,
            [preferences] { applyToDock(preferences->appIconStyle()); });

    // The bootstrap's objects are this object's members already.
    step(QStringLiteral("fields"));

    step(QStringLiteral("updater"));
    // The environment holds the clock as a plain pointer, so clock_ must outlive the updater. The
    // shared defaults are captured by the text lambda, which looks the message up at each call and
    // so follows a change of language.
    AppUpdater::Environment environment;
    environment.infoDictionary = places_.infoDictionary;
    environment.variables = places_.environment;
    environment.clock = clock_.get();
    environment.makeBackend =
        FeedSoftwareUpdater::factory(places_.infoDictionary, AppVersion::current(places_.infoDictionary),
                                     [](const QUrl& url) { QDesktopServices::openUrl(url); });
    const std::shared_ptr<UserDefaults> defaults = defaults_;
    environment.defaults = defaults_;
    environment.waitForRecordingText = [defaults] {
        return LocalizationSupport::localizedString(QStringLiteral("update_wait_for_recording"), *defaults);
    };
    const QPointer<RecordingStatusModel> status(record.recordingStatusModel.get());
    // Tells the updater whether a recording stands in its way. A recording that has ended but is
    // still being finalised also counts: the state is no longer recording, yet the second test
    // gives true. If the status model is gone, the answer is false.
    appUpdater_ = std::make_unique<AppUpdater>(
        [status] {
            const RecordingStatusModel* const model = status.data();
            return model != nullptr &&
                   (model->state() == RecordingState::recording || model->isFinalizingRecording());
        },
        true, 1.0, std::nullopt, std::move(environment));
}

// What is made here goes to the view model as plain pointers, so it has to be held in members that
// outlive it; the destructor therefore drops the view model first. Needs switchOnServices to have
// run.
void DivuzoRoredarApp::buildRecordingViewModel(RecordingController::RecorderFactory makeRecorder) {
    AppBootstrap& record = bootstrap_;
    step(QStringLiteral("recordingViewModel"));

    step(QStringLiteral("meetingDetectionController"));
    inputMonitor_ = std::make_unique<CoreAudioMeetingInputMonitor>();
    cooldownStore_ = std::make_unique<UserDefaultsMeetingDetectionPromptCooldownStore>(*defaults_);
    // The controller works on the bootstrap's own models by reference. The windows and the tray
    // menu receive this object itself, whereas the view model sees it only through the adapter
    // made next.
    detection_ = std::make_unique<MeetingDetectionController>(
        *record.appPreferencesModel, *record.meetingDetectionPromptModel, *record.meetingEndedReminderModel,
        *record.recordingStatusModel, *inputMonitor_, *clock_, *cooldownStore_,
        MeetingDetectionController::accountOfferRule(record.accountModel.get()),
        MeetingDetectionController::Timings{});
    detectionAdapter_ = std::make_unique<MeetingDetectionControllerAdapter>(*detection_);

    step(QStringLiteral("recordingController"));
    // Callers may supply their own recorder. Without one, the default records through the taps
    // that the permission manager also uses.
    if (!makeRecorder) {
        makeRecorder = RecordingController::defaultRecorderFactory(taps_, *clock_);
    }
    recordingController_ =
        std::make_unique<RecordingController>(*defaults_, *clock_, std::move(makeRecorder));

    step(QStringLiteral("nuvraContextRepository"));
    contextRepository_ = std::make_unique<NuvraContextRepository>(
        RecordingViewModel::kContextSnapshotCacheLimit, RecordingViewModel::kContextDebounce, *clock_);

    step(QStringLiteral("activeRecordingMarkerStore"));
    markerStore_ = std::make_unique<ActiveRecordingMarkerStore>(places_.markerFolder);

    // These two adapters stand between the view model and the bootstrap's models. The finaliser
    // and the windows are given the models directly.
    pendingMeetingsTracking_ = std::make_unique<PendingMeetingsTrackingAdapter>(*record.pendingMeetingsModel);
    windowRequests_ = std::make_unique<MeetingNotesWindowRequests>(*record.meetingNotesWindowModel);
    // A bus given in the inputs is used for the power events; otherwise the object is left to its
    // default connection.
    if (systemBus_) {
        powerEvents_ = std::make_unique<LogindPowerEvents>(*systemBus_);
    } else {
        powerEvents_ = std::make_unique<LogindPowerEvents>();
    }

    // The announcer goes to the view model and the windows alike; the activity source, URL opener
    // and motion setting are made here for the window and menu bundles.
    announcer_ = std::make_unique<StatusLabelAnnouncer>();
    activity_ = std::make_unique<QtApplicationActivitySource>();
    urlOpener_ = std::make_unique<DesktopURLOpener>();
    reduceMotion_ = std::make_unique<DesktopReduceMotion>(sessionBus_);
    // Like the colour scheme, the motion setting is read in the background, so code that runs
    // before the answer sees the object's initial value.
    TaskHandle<void>::start([motion = QPointer(reduceMotion_.get())](CancellationToken) -> QCoro::Task<void> {
        if (DesktopReduceMotion* const reading = motion.data(); reading != nullptr) {
            co_await reading->refresh();
        }
    });
    applicationRegistry_ = std::make_unique<DesktopApplicationRegistry>();
    applicationResolver_ =
        std::make_unique<MeetingDetectionApplicationResolver>(*applicationRegistry_, *clock_);

    // The lookups built from these run later, possibly after the models are gone. A guarded
    // pointer turns null then, where a plain one would dangle.
    const QPointer<AccountModel> account(record.accountModel.get());
    const QPointer<WorkspaceStore> store(record.workspaceStore.get());
    RecordingViewModel::Dependencies dependencies;
    dependencies.recordingStatusModel = record.recordingStatusModel.get();
    dependencies.recordingLevelsModel = record.recordingLevelsModel.get();
    dependencies.recordingTimerModel = record.recordingTimerModel.get();
    dependencies.recordingTranscriptModel = record.recordingTranscriptModel.get();
    dependencies.recordingSourceMuteModel = record.recordingSourceMuteModel.get();
    dependencies.permissionStatusModel = record.permissionStatusModel.get();
    dependencies.appPreferencesModel = record.appPreferencesModel.get();
    dependencies.transcriptionSettingsModel = record.transcriptionSettingsModel.get();
    dependencies.meetingNotesWindowModel = windowRequests_.get();
    dependencies.pendingMeetingsModel = pendingMeetingsTracking_.get();
    dependencies.appPresentationModel = record.appPresentationModel.get();
    // This and the next two were handed to the factory by start as plain pointers; this object
    // owns them, not the bootstrap.
    dependencies.permissionManager = record.permissionManager;
    dependencies.preferencesStore = record.preferencesStore;
    dependencies.recordingsFolderCoordinator = record.recordingsFolderCoordinator;
    dependencies.clock = clock_.get();
    dependencies.userDefaults = defaults_.get();
    dependencies.accountModel = record.accountModel.get();
    dependencies.provisionalSummarizer = AppBootstrapClosures::provisionalSummarizer(record.summaryService);
    dependencies.scheduledMeetingProvider =
        AppBootstrapClosures::scheduledMeetingProvider(record.calendarModel.get());
    // The view model takes the adapter, not detection_, so both must be alive as long as it is.
    dependencies.meetingDetectionController = detectionAdapter_.get();
    dependencies.recordingController = recordingController_.get();
    dependencies.realtimeTranscriptionProviders = record.realtimeTranscriptionProviders.get();
    dependencies.activeRecordingMarkerStore = markerStore_.get();
    dependencies.systemNotificationController = systemNotifications_.get();
    dependencies.powerEvents = powerEvents_.get();
    dependencies.announcer = announcer_.get();
    dependencies.nuvraService = record.nuvraService.get();
    dependencies.nuvraContextRepository = contextRepository_.get();
    step(QStringLiteral("recordingViewModelBuilt"));
    auto model = std::make_unique<RecordingViewModel>(std::move(dependencies));

    // The note finalisation shares the view model's assistant service and context repository.
    step(QStringLiteral("recordingFinalizer"));
    RecordingFinalizer::Dependencies finishing;
    // The finaliser needs the finished view model, which is still held by the local pointer at
    // this point.
    finishing.recording = model.get();
    finishing.services.serverNoteLookup = AppBootstrapClosures::serverNoteLookup(account, store);
    finishing.services.serverNoteTitleLookup = AppBootstrapClosures::serverNoteTitleLookup(account, store);
    finishing.services.serverFinalizationStatusLookup = record.recordingFinalizationStatusLookup;
    finishing.services.recordingRepairer = record.recordingRepairer;
    finishing.services.workspaceRefresher =
        AppBootstrapClosures::workspaceRefresher(record.workspaceSyncEngine.get());
    finishing.pendingMeetingsModel = record.pendingMeetingsModel.get();
    finishing.pendingNoteWriter = record.pendingNoteWriter.get();
    finishing.noteFiles = record.noteFiles.get();
    finishing.meetingNotesWindowModel = record.meetingNotesWindowModel.get();
    finishing.appPreferencesModel = record.appPreferencesModel.get();
    // The finaliser gets waitClock_ where the view model got clock_. They differ only when the
    // inputs name a separate wait clock; then waiting can be driven apart from the time of
    // recording.
    finishing.clock = waitClock_.get();
    finishing.userDefaults = defaults_.get();
    finishing.systemNotificationController = systemNotifications_.get();
    finishing.nuvraContextRepository = contextRepository_.get();
    finishing.nuvraService = record.nuvraService.get();
    finalizer_ = new RecordingFinalizer(finishing); // a child of the view model
    // Installed before model_ is set, so nobody can reach the view model through this object while
    // its finaliser is still missing.
    finalizer_->install();

    step(QStringLiteral("model"));
    model_ = std::move(model);
}

// Asks the account model at each call and keeps nothing, so the answer follows a sign-in or
// sign-out.
std::optional<QString> DivuzoRoredarApp::ownerID() const {
    return AppBootstrapClosures::signedInOwner(QPointer<AccountModel>(bootstrap_.accountModel.get()));
}

// Only collects pointers and makes nothing but the two playback factories. Call it after start has
// finished: before that, model_, finalizer_ and the services are null and would be passed on as
// such.
MeetingNotesWindowEnvironment DivuzoRoredarApp::windowEnvironment() const {
    const AppBootstrap& record = bootstrap_;
    MeetingNotesWindowEnvironment environment;
    environment.windowModel = record.meetingNotesWindowModel.get();
    environment.pendingMeetings = record.pendingMeetingsModel.get();
    environment.transcription = record.transcriptionSettingsModel.get();
    environment.account = record.accountModel.get();
    environment.accountSecurity = record.accountSecurityModel.get();
    environment.recordingStatus = record.recordingStatusModel.get();
    environment.recordingTimer = record.recordingTimerModel.get();
    environment.recordingTranscript = record.recordingTranscriptModel.get();
    environment.sourceMutes = record.recordingSourceMuteModel.get();
    environment.permissions = record.permissionStatusModel.get();
    environment.preferences = record.appPreferencesModel.get();
    environment.noticeCenter = record.appNoticeCenter.get();
    environment.connectors = record.connectorsModel.get();
    environment.calendar = record.calendarModel.get();
    environment.recording = model_.get();
    environment.permissionManager = record.permissionManager;
    environment.recordingsFolder = record.recordingsFolderCoordinator;
    environment.finalizer = finalizer_;
    environment.detection = detection_.get();
    environment.updater = appUpdater_.get();
    environment.systemNotifications = systemNotifications_.get();
    environment.noteFileWorker = record.noteFiles.get();
    environment.defaults = defaults_.get();
    // The windows wait on waitClock_, as the finaliser does, while menuContentModels passes
    // clock_.
    environment.clock = waitClock_.get();
    environment.workspaceStore = record.workspaceStore.get();
    environment.workspaceSyncEngine = record.workspaceSyncEngine.get();
    environment.workspaceNotesRepository = record.workspaceNotesRepository.get();
    environment.summaryService = record.summaryService;
    environment.localPlaybackEngines = localPlaybackEngines();
    environment.streamPlaybackEngines = streamPlaybackEngines();
    environment.announcer = announcer_.get();
    environment.activity = activity_.get();
    environment.urlOpener = urlOpener_.get();
    environment.reduceMotion = reduceMotion_.get();
    return environment;
}

// The factory shares ownership of the defaults and does not capture this, so it can be kept and
// called later. Each call makes a separate engine.
NotePlaybackEngine::Factory DivuzoRoredarApp::localPlaybackEngines() const {
    const std::shared_ptr<UserDefaults> defaults = defaults_;
    return [defaults]() -> std::unique_ptr<NotePlaybackEngine> {
        return std::make_unique<PulseNotePlaybackEngine>(*defaults);
    };
}

// Differs from the local factory by the second argument, which turns a note's id into a source of
// streamed bytes. The loader is only guarded, not owned, since it belongs to the bootstrap.
NotePlaybackEngine::Factory DivuzoRoredarApp::streamPlaybackEngines() const {
    const std::shared_ptr<UserDefaults> defaults = defaults_;
    const QPointer<CorvelAudioResourceLoader> loader(bootstrap_.audioResourceLoader.get());
    return [defaults, loader]() -> std::unique_ptr<NotePlaybackEngine> {
        return std::make_unique<PulseNotePlaybackEngine>(
            *defaults, [loader](const QString& noteID) -> std::unique_ptr<NoteAudioByteSource> {
                CorvelAudioResourceLoader* const loading = loader.data();
                // The check happens when a source is asked for, not when the engine is made. If
                // the loader is gone by then, the engine receives a null source.
                if (loading == nullptr) {
                    return nullptr;
                }
                return std::make_unique<StreamedAudioByteSource>(*loading, noteID);
            });
    };
}

// Each call gives the caller a new session of its own over the shared models. Two sessions
// therefore have separate state but the same workspace store, finaliser and note-file worker.
std::unique_ptr<MeetingNotesWindowSession> DivuzoRoredarApp::makeWindowSession() const {
    const AppBootstrap& record = bootstrap_;
    MeetingNotesWindowSession::Services services;
    services.noteFileWorker = record.noteFiles.get();
    services.defaults = defaults_.get();
    services.clock = waitClock_.get();
    services.account = record.accountModel.get();
    services.recordingStatus = record.recordingStatusModel.get();
    services.windowModel = record.meetingNotesWindowModel.get();
    services.finalizer = finalizer_;
    services.connectors = record.connectorsModel.get();
    services.noticeCenter = record.appNoticeCenter.get();
    services.workspaceStore = record.workspaceStore.get();
    services.workspaceSyncEngine = record.workspaceSyncEngine.get();
    services.workspaceNotesRepository = record.workspaceNotesRepository.get();
    services.summaryService = record.summaryService;
    services.localPlaybackEngines = localPlaybackEngines();
    services.streamPlaybackEngines = streamPlaybackEngines();
    return std::make_unique<MeetingNotesWindowSession>(std::move(services));
}

// Like windowEnvironment, a bundle of plain pointers that is complete only after start. The tray
// asks for it each time its default panel is built, so a reopened panel gets the current pointers.
MenuContentModels DivuzoRoredarApp::menuContentModels() const {
    const AppBootstrap& record = bootstrap_;
    MenuContentModels models;
    models.noticeCenter = record.appNoticeCenter.get();
    models.status = record.recordingStatusModel.get();
    models.levels = record.recordingLevelsModel.get();
    models.timer = record.recordingTimerModel.get();
    models.sourceMutes = record.recordingSourceMuteModel.get();
    models.permissions = record.permissionStatusModel.get();
    models.meetingDetectionPrompt = record.meetingDetectionPromptModel.get();
    models.meetingEndedReminder = record.meetingEndedReminderModel.get();
    models.account = record.accountModel.get();
    // The menu's coordinator is the recording view model, the same object that the windows receive
    // as their recording.
    models.coordinator = model_.get();
    models.windowModel = record.meetingNotesWindowModel.get();
    models.pendingMeetings = record.pendingMeetingsModel.get();
    models.transcript = record.recordingTranscriptModel.get();
    models.permissionManager = record.permissionManager;
    models.detection = detection_.get();
    models.updater = appUpdater_.get();
    models.appResolver = applicationResolver_.get();
    models.defaults = defaults_.get();
    models.clock = clock_.get();
    models.urlOpener = urlOpener_.get();
    models.motion = reduceMotion_.get();
    return models;
}

// Flushes the stores one after another: defaults, notice inbox, session keychain, note files. The
// object may be destroyed during a wait, so self is tested before its members are used again; the
// remaining stores are then skipped.
QCoro::Task<void> DivuzoRoredarApp::flushPendingWrites() {
    const QPointer self(this);
    defaults_->flush();
    // The copied shared pointer keeps the inbox alive through the wait even if this object goes.
    // Without an inbox the step is left out.
    if (std::shared_ptr<FileAppNoticeInboxStore> inbox = bootstrap_.noticeInboxStore) {
        co_await inbox->flush();
    }
    if (!self) {
        co_return;
    }
    // Copied for the same reason: the store must survive its own flush.
    const std::shared_ptr<KeychainSessionStore> sessions = sessionStore_;
    co_await sessions->flush();
    if (!self) {
        co_return;
    }
    // The note files' worker runs its queued writes in order: an empty job completes after them.
    auto drained = [] {};
    // No test of self follows, as nothing of this object is used after the last wait.
    co_await bootstrap_.noteFiles->run(std::move(drained));
}

} // namespace corvel
