/*
 * Builds the app's real object graph over one temporary folder tree and one service address, so a
 * test can drive sign-in, recording and notes together. open() reads the stored session and
 * constructs the composition, whose member initialisers create the bootstrap in declaration order.
 * launch() then restores the account and creates the recording view model, the finaliser and the
 * notes view model, so it has to finish before those three are used. The parts share one
 * UserDefaults, one API client and one SessionCoordinator, and get access tokens and the owner's
 * id through small provider lambdas.
 */
#pragma once

#include "account/AccountModel.h"
#include "account/KeychainSessionStore.h"
#include "account/SessionCoordinator.h"
#include "api/APIError.h"
#include "api/LiveCorvelAPIClient.h"
#include "app/MeetingNotesWindowRequests.h"
#include "app/PendingMeetingsTrackingAdapter.h"
#include "audio/CaptureTapRegistry.h"
#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "audio/RecordingSourceMuteModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "finalization/RecordingRepairUploader.h"
#include "foundation/FilePaths.h"
#include "foundation/KeychainStore.h"
#include "foundation/ManualClock.h"
#include "foundation/SerialWorker.h"
#include "foundation/SystemClock.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MeetingNotesStore.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/PendingNoteWriter.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "notices/SystemNotificationController.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingController.h"
#include "recording/RecordingPreferencesStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "recording/RecordingViewModel.h"
#include "recording/RecordingsFolderCoordinator.h"
#include "transcription/RealtimeTranscriptionProviderRegistry.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionSettingsModel.h"

#include <QDBusConnection>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace corvel::test {

// Where one run of the app keeps its files (a temporary XDG tree) and which service it talks to. A
// second composition over the same places is the next start of the app.
struct RoadPlaces {
    QString root;
    QUrl serviceBaseURL;
    QUrl serviceOrigin;
    // The keychain service the session is stored under: one per test, so parallel runs never meet.
    QString keychainService;

    QString dataHome() const { return root + QStringLiteral("/data"); }
    QString configHome() const { return root + QStringLiteral("/config"); }
    // Derived from `root` alone, so it is valid before exportXDG() has run. With root "/tmp/a" the
    // recordings folder is "/tmp/a/data/DivuzoRoredar/Recordings".
    QString appSupport() const { return dataHome() + QStringLiteral("/DivuzoRoredar"); }
    QString recordingsFolder() const { return appSupport() + QStringLiteral("/Recordings"); }
    QString markerFolder() const { return appSupport() + QStringLiteral("/ActiveRecordings"); }
    QString workspaceDatabase() const { return appSupport() + QStringLiteral("/workspace.sqlite"); }
    QString defaultsFile() const { return configHome() + QStringLiteral("/corvel/defaults.json"); }

    // The XDG variables of the process point into the tree.
    void exportXDG() const {
        // Environment variables belong to the whole process: they stay set after the composition
        // is gone, and the next call, for another tree, replaces them.
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
        // mkpath creates missing parents and accepts a folder that already exists, so a second
        // start over the same tree keeps the files of the first.
        QDir().mkpath(recordingsFolder());
        QDir().mkpath(markerFolder());
        QDir().mkpath(configHome() + QStringLiteral("/corvel"));
    }
};

// The app's objects without scenes, built and wired in the composition root's order: the bootstrap
// (presentation, notices, recording models, preferences, transcription settings, window model,
// account, workspace store, sync engine, notes repository, pending-note writer, pending meetings,
// summary service), then the notification controller, the recording view model with its controllers
// and the finaliser, and the meeting-notes view model. Real parts throughout: the session in the
// Secret Service, the recorders on the sound server, the realtime socket, the SQLite cache.
//
// Audio, live transcription and the recording's own timing run on the system clock; the server-note
// watch and the notes' periodic work wait on `slowClock`, which the test moves on.
class RoadComposition {
public:
    using RecorderFactory = RecordingController::RecorderFactory;

    // Opens the session store (the keychain is read once, off the main thread), then builds the
    // bootstrap.
    static QCoro::Task<std::unique_ptr<RoadComposition>> open(RoadPlaces places,
                                                              std::shared_ptr<ManualClock> slowClock) {
        // The worker lives on the heap and moves into the composition by pointer, so the reference
        // handed to the session store's open() still points at the same object afterwards.
        auto worker = std::make_unique<SerialWorker>(QStringLiteral("road-keychain"));
        std::shared_ptr<KeychainSessionStore> sessions = co_await KeychainSessionStore::open(
            KeychainStore(std::make_shared<SecretServiceKeychainBackend>(), places.keychainService), *worker);
        co_return std::unique_ptr<RoadComposition>(
            new RoadComposition(places, std::move(slowClock), std::move(worker), std::move(sessions)));
    }

    // Takes what open() prepared. The remaining members are built by their own default
    // initialisers, which read these four, so the four are declared ahead of them.
    RoadComposition(const RoadPlaces& places, std::shared_ptr<ManualClock> slowClock,
                    std::unique_ptr<SerialWorker> keychainWorker,
                    std::shared_ptr<KeychainSessionStore> sessions)
        : places_(prepared(places))
        , slowClock_(std::move(slowClock))
        , keychainWorker_(std::move(keychainWorker))
        , sessionStore_(std::move(sessions)) {
        // The body runs after all member initialisers, so `defaults_` already exists here and is
        // the same object the other parts use.
        FilePaths::setCustomRecordingsDirectory(places_.recordingsFolder(), *defaults_);
    }

    ~RoadComposition() {
        // The view models go first because they hold pointers and references to the members below,
        // which are still alive at this point. The notification controller goes before the centre
        // it refers to. The other members follow in reverse order of declaration.
        notesViewModel_.reset();
        viewModel_.reset(); // the finaliser goes with it
        notificationController_.reset();
        notificationCenter_.reset();
    }

    RoadComposition(const RoadComposition&) = delete;
    RoadComposition& operator=(const RoadComposition&) = delete;

    // The launch: the account restores a stored session; then the recording view model (which asks
    // for the reconciliation of unfinished recordings), the finaliser and the notes view model.
    QCoro::Task<void> launch(RecorderFactory recorders) {
        // The empty opener is in place before start(), so a running controller has nothing else to
        // call.
        notificationController_->setSettingsOpener([] {});
        notificationController_->start();
        // Awaited before the view models are built: buildNotes() reads the owner's id once, and
        // without the restored session it would hand over none.
        co_await account_.start();
        buildRecording(std::move(recorders));
        buildNotes();
    }

    QCoro::Task<void> signIn(QString email, QString password) {
        co_await account_.signIn(email, password);
        // The notes view model got its owner when it was built, so a later sign-in has to pass the
        // new one on. When no user is signed in afterwards, its owner is left as it was. Needs
        // launch() first, since the notes view model is null until then.
        if (const std::optional<QString> owner = ownerID()) {
            notesViewModel_->setWorkspaceOwner(owner);
        }
    }

    std::optional<QString> ownerID() const {
        // Read from the account's status on each call, so it follows sign-in and sign-out. nullopt
        // means that no user is signed in.
        const std::optional<APIUser>& user = account_.status().user();
        return user ? std::optional(user->id) : std::nullopt;
    }

    AccountModel& account() { return account_; }
    AppNoticeCenter& notices() { return notices_; }
    // Null until launch() has built it; the same holds for finalizer() and notesViewModel(). The
    // other accessors work as soon as the composition exists.
    RecordingViewModel& viewModel() { return *viewModel_; }
    RecordingFinalizer& finalizer() { return *finalizer_; }
    RecordingStatusModel& status() { return status_; }
    RecordingTranscriptModel& transcript() { return transcript_; }
    RecordingLevelsModel& levels() { return levels_; }
    PermissionStatusModel& permissionStatus() { return permissionStatus_; }
    RecordingTimerModel& timer() { return timer_; }
    PendingMeetingsModel& pendingMeetings() { return pending_; }
    ActiveRecordingMarkerStore& markers() { return markerStore_; }
    MeetingNotesViewModel& notesViewModel() { return *notesViewModel_; }
    WorkspaceStore& workspaceStore() { return store_; }
    WorkspaceSyncEngine& syncEngine() { return engine_; }
    SystemNotificationController& notifications() { return *notificationController_; }
    const RoadPlaces& places() const { return places_; }
    UserDefaults& defaults() { return *defaults_; }

private:
    // The lambda shares ownership of the coordinator, so a copy kept by another object can still
    // ask for a token. The coordinator is asked anew each time, and no token is stored here.
    WorkspaceSyncEngine::StringProvider tokenProvider() {
        return [coordinator = coordinator_]() -> QCoro::Task<QString> {
            co_return co_await coordinator->validAccessToken();
        };
    }
    WorkspaceSyncEngine::StringProvider ownerProvider() {
        // Holds the account through a QPointer, because it is a plain member that copies of this
        // lambda do not keep alive. An account that is gone and one without a user end the same
        // way, in notAuthenticated.
        return [account = QPointer<AccountModel>(&account_)]() -> QCoro::Task<QString> {
            const AccountModel* const model = account.data();
            if (model == nullptr || !model->status().user()) {
                throw APIError::notAuthenticated();
            }
            co_return model->status().user()->id;
        };
    }

    void buildRecording(RecorderFactory recorders) {
        // Most entries are raw pointers to members of this object, so the view model must not
        // outlive them; the destructor resets it first.
        RecordingViewModel::Dependencies dependencies;
        dependencies.recordingStatusModel = &status_;
        dependencies.recordingLevelsModel = &levels_;
        dependencies.recordingTimerModel = &timer_;
        dependencies.recordingTranscriptModel = &transcript_;
        dependencies.recordingSourceMuteModel = &mute_;
        dependencies.permissionStatusModel = &permissionStatus_;
        dependencies.appPreferencesModel = &preferences_;
        dependencies.transcriptionSettingsModel = &transcriptionSettings_;
        // The recording view model gets the two adapters, `windowRequests_` and `tracking_`, while
        // the finaliser further down gets `window_` and `pending_` themselves. Both routes end at
        // the same two models.
        dependencies.meetingNotesWindowModel = &windowRequests_;
        dependencies.pendingMeetingsModel = &tracking_;
        dependencies.appPresentationModel = &presentation_;
        dependencies.permissionManager = &permissionManager_;
        dependencies.preferencesStore = &preferencesStore_;
        dependencies.recordingsFolderCoordinator = &folderCoordinator_;
        dependencies.clock = systemClock_.get();
        dependencies.userDefaults = defaults_.get();
        dependencies.accountModel = &account_;
        dependencies.makeRecorder = std::move(recorders);
        dependencies.realtimeTranscriptionProviders = &providers_;
        dependencies.activeRecordingMarkerStore = &markerStore_;
        dependencies.systemNotificationController = notificationController_.get();
        // Answers yes without asking the platform, so a test does not depend on a microphone
        // prompt.
        dependencies.microphoneAccess = []() -> QCoro::Task<bool> { co_return true; };
        dependencies.settingsPageOpener = [](RecordingViewModel::SettingsPage) {};
        const QString folder = places_.recordingsFolder();
        // Captures `this` to reach `store_` and the account, which both outlive the view model
        // that holds the lambda. Without a signed-in user the answer is nullopt and the store is
        // not asked. The owner is read at each call, so a change of account changes whose notes
        // are searched.
        dependencies.serverNoteLookup = [this](QUuid clientID) -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> owner = ownerID();
            if (!owner) {
                co_return std::nullopt;
            }
            co_return co_await store_.noteID(*owner, text::uuidText(clientID, text::LetterCase::Lower));
        };
        dependencies.serverNoteTitleLookup = [this](QString noteID) -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> owner = ownerID();
            if (!owner) {
                co_return std::nullopt;
            }
            // Two cases give nullopt: no signed-in user, and a note that is not in this owner's
            // cache. A cached note with an empty title gives an empty string instead.
            const std::optional<WorkspaceCachedNote> note = co_await store_.cachedNote(*owner, noteID);
            co_return note ? std::optional(note->summary.title) : std::nullopt;
        };
        // Asks the service rather than the local cache. Nothing is caught here, so a failed token
        // or request reaches the caller as an exception and is not mistaken for a status.
        dependencies.serverFinalizationStatusLookup =
            [client = client_,
             coordinator = coordinator_](QUuid clientID) -> QCoro::Task<APIRecordingFinalizationStatus> {
            const QString token = co_await coordinator->validAccessToken();
            co_return co_await client->recordingFinalizationStatus(clientID, token);
        };
        viewModel_ = std::make_unique<RecordingViewModel>(std::move(dependencies));
        // The engine is held weakly: once it is gone, a refresh finishes without doing anything.
        viewModel_->workspaceRefresher = RecordingFinalizer::sharedWorkspaceRefresher(
            [engine = QPointer(&engine_)]() -> QCoro::Task<void> {
                if (WorkspaceSyncEngine* const running = engine.data()) {
                    co_await running->sync();
                }
            });
        viewModel_->recordingRepairer = [this](ActiveRecordingMarker marker,
                                               CancellationToken cancellation) -> QCoro::Task<QString> {
            // The uploader is a local of this coroutine, so it lives until the awaited repair has
            // finished. It gets ownedToken() rather than tokenProvider(), which ties the upload to
            // the account that made the recording.
            const RecordingRepairUploader uploader(client_, ownedToken(), uploadWorker_);
            QString job = co_await uploader.repair(std::move(marker), std::move(cancellation));
            co_return job;
        };
        // Set on `pending_`, which outlives the view model, so the lambda captures the shared
        // client and coordinator and not `this`. The try block covers the token as well, so a
        // dismissal while signed out also ends quietly.
        pending_.setRecordingDismissal(
            [client = client_, coordinator = coordinator_](
                QUuid clientID, std::optional<QString>, CancellationToken cancellation) -> QCoro::Task<void> {
                try {
                    const QString token = co_await coordinator->validAccessToken();
                    co_await client->dismissRecording(clientID, token, cancellation);
                } catch (...) {
                    // A dismissal the service missed is not retried.
                }
            });
        RecordingFinalizer::Dependencies finishing;
        finishing.viewModel = viewModel_.get();
        finishing.pendingMeetingsModel = &pending_;
        finishing.pendingNoteWriter = &noteWriter_;
        finishing.noteFiles = &noteFiles_;
        finishing.meetingNotesWindowModel = &window_;
        finishing.appPreferencesModel = &preferences_;
        // The finaliser waits on the manual clock, although the view model above was given the
        // system clock. A test that expects its timed work must advance `slowClock`; real time
        // passing does nothing for it.
        finishing.clock = slowClock_.get();
        finishing.userDefaults = defaults_.get();
        finishing.systemNotificationController = notificationController_.get();
        // Created after the view model's hooks are set and deleted together with it, so
        // `finalizer_` is a plain pointer that must not be deleted here.
        finalizer_ = new RecordingFinalizer(finishing); // a child of the view model
        finalizer_->install();
    }

    // The token of the recording's owner, refused once another account is signed in.
    RecordingRepairUploader::TokenProvider ownedToken() {
        return [account = QPointer<AccountModel>(&account_),
                coordinator = coordinator_](QString ownerID) -> QCoro::Task<QString> {
            // Looks at the account at the moment it is called, not when the provider was made. It
            // is false when the account is gone, nobody is signed in, or the user's id differs
            // from the recording's owner.
            const auto signedIn = [account, ownerID]() {
                return account && account->status().user() && account->status().user()->id == ownerID;
            };
            if (!signedIn()) {
                throw APIError::notAuthenticated();
            }
            QString token = co_await coordinator->validAccessToken();
            // Checked again because the account can change while the token is awaited. Say the
            // recording belongs to "a": if "b" is signed in, the first check throws; if "a" is
            // replaced by "b" during the wait, this one throws, and the token is not used for the
            // wrong account.
            if (!signedIn()) {
                throw APIError::notAuthenticated();
            }
            co_return token;
        };
    }

    void buildNotes() {
        // The note files worker and the defaults are the ones the pending-note writer uses too, so
        // both work on the same stored notes. The clock is the manual one.
        MeetingNotesViewModel::Collaborators collaborators(MeetingNotesStore(*defaults_), noteFiles_,
                                                           *defaults_, *slowClock_);
        collaborators.workspaceSyncEngine = &engine_;
        collaborators.workspaceNotesRepository = &repository_;
        collaborators.windowModel = &window_;
        collaborators.summaryService = summaries_;
        collaborators.entitlementRefresher = [account =
                                                  QPointer<AccountModel>(&account_)]() -> QCoro::Task<void> {
            if (AccountModel* const model = account.data()) {
                co_await model->refreshEntitlement();
            }
        };
        // Covers the session that launch() restored. A user who signs in later is passed on by
        // signIn().
        collaborators.workspaceOwnerID = ownerID();
        notesViewModel_ = std::make_unique<MeetingNotesViewModel>(std::move(collaborators));
        // Changed before launch() returns, so a test does not meet the view model with its default
        // setting.
        notesViewModel_->setAutomaticallySelectsLatestNote(false);
    }

    // Static, with everything passed in, because it runs while members are still being built: it
    // cannot touch one that does not exist yet.
    static AccountModel::Environment accountEnvironment(const std::shared_ptr<const AsyncClock>& clock,
                                                        const RoadPlaces& places,
                                                        const std::shared_ptr<UserDefaults>& defaults) {
        AccountModel::Environment environment;
        // Language and app version are fixed, so the result does not vary with the machine or the
        // build.
        environment.authEmailLanguage = [] { return QStringLiteral("en"); };
        environment.currentAppVersion = AppVersion::parse(QStringLiteral("1.0"));
        environment.clock = clock;
        environment.serviceBaseURL = places.serviceBaseURL;
        environment.defaults = defaults;
        return environment;
    }

    LastUsedSignInMethodStore signInMethods() {
        return LastUsedSignInMethodStore(
            [defaults = defaults_](const QString& key) -> std::optional<QString> {
                // A missing key and an empty stored value both read as nullopt, so an empty string
                // never counts as a last used method.
                const QString value = defaults->string(key).value_or(QString());
                return value.isEmpty() ? std::nullopt : std::optional(value);
            },
            [defaults = defaults_](const QString& key, const QString& value) {
                defaults->setString(key, value);
            });
    }

    static WorkspaceStore::Environment storeEnvironment(const std::shared_ptr<const AsyncClock>& clock,
                                                        AppNoticeCenter& notices,
                                                        const std::shared_ptr<UserDefaults>& defaults) {
        WorkspaceStore::Environment environment;
        environment.clock = clock;
        environment.notices = &notices;
        environment.defaults = defaults;
        return environment;
    }

    // The folders exist before any object that keeps files is built.
    static RoadPlaces prepared(const RoadPlaces& places) {
        // Called from the initialiser of `places_`, the first member, so the environment and the
        // folders are ready when `defaults_` and the workspace database are set up after it.
        places.exportXDG();
        return places;
    }

    static QVariantMap serviceInfo(const RoadPlaces& places) {
        return QVariantMap{{QStringLiteral("CorvelAPIBaseURL"), places.serviceBaseURL.toString()}};
    }

    // Declaration order matters from here to the end: each initialiser may use only members above
    // it, and destruction runs the other way. Moving a line can make an initialiser read an object
    // that is not built yet.
    RoadPlaces places_;
    std::shared_ptr<ManualClock> slowClock_;
    // Declared above the session store that was opened with it, so it is destroyed later.
    std::unique_ptr<SerialWorker> keychainWorker_;
    std::shared_ptr<KeychainSessionStore> sessionStore_;
    std::shared_ptr<SystemClock> systemClock_ = std::make_shared<SystemClock>();
    std::shared_ptr<UserDefaults> defaults_ = std::make_shared<UserDefaults>(places_.defaultsFile());
    QNetworkAccessManager network_;
    std::shared_ptr<LiveCorvelAPIClient> client_ = std::make_shared<LiveCorvelAPIClient>(
        APIConfiguration(places_.serviceBaseURL, places_.serviceOrigin), &network_);
    // The one source of access tokens. The account, the providers and the upload lambdas share it,
    // so a sign-in through `account_` is what the others see.
    std::shared_ptr<SessionCoordinator> coordinator_ =
        std::make_shared<SessionCoordinator>(client_, sessionStore_, systemClock_, serviceInfo(places_));

    // The bootstrap, in the composition root's order.
    AppPresentationModel presentation_;
    AppNoticeCenter notices_;
    RecordingStatusModel status_{notices_, *defaults_, *systemClock_};
    RecordingLevelsModel levels_{0.0F, 0.0F};
    RecordingTimerModel timer_;
    RecordingTranscriptModel transcript_;
    RecordingSourceMuteModel mute_{false, false};
    PermissionStatusModel permissionStatus_{false, false, false};
    AppPreferencesModel preferences_{*defaults_, {}, RecordingsFolderState{}};
    TranscriptionSettingsModel transcriptionSettings_{*defaults_,
                                                      {TranscriptionProviderConfig::managedCorvel()},
                                                      TranscriptionProviderConfig::managedCorvel().id,
                                                      {},
                                                      std::nullopt,
                                                      std::nullopt};
    MeetingNotesWindowModel window_{places_.recordingsFolder()};
    // Opens on a file inside the tree, so the next composition over the same places finds the
    // notes cached by this one. Its environment carries the manual clock.
    WorkspaceStore store_{places_.workspaceDatabase(), std::nullopt, WorkspaceCachePolicy{},
                          storeEnvironment(slowClock_, notices_, defaults_)};
    // Follows `store_` and `notices_`, whose addresses it takes. Its clock is the system clock,
    // unlike the store's.
    AccountModel account_{coordinator_, &store_, &notices_, signInMethods(),
                          accountEnvironment(systemClock_, places_, defaults_)};
    // tokenProvider() and ownerProvider() read `coordinator_` and the address of `account_`, so
    // the engine, the repository and the summary service stay below both.
    WorkspaceSyncEngine engine_{client_, &store_, tokenProvider(), ownerProvider(), defaults_};
    WorkspaceNotesRepository repository_{client_, &store_, tokenProvider(), ownerProvider()};
    SerialWorker noteFiles_{QStringLiteral("road-note-files")};
    PendingNoteWriter noteWriter_{MeetingNotesStore(*defaults_), noteFiles_, *defaults_, *slowClock_};
    PendingMeetingsModel pending_{*slowClock_, *defaults_};
    // The quality tier is a constant, so summaries do not depend on the account's settings.
    SummaryService summaries_{client_, tokenProvider(),
                              []() -> QCoro::Task<APIQualityTier> { co_return APIQualityTier::balanced; }};

    // After the bootstrap.
    std::unique_ptr<FreedesktopNotificationCenter> notificationCenter_ =
        std::make_unique<FreedesktopNotificationCenter>(
            QDBusConnection::sessionBus(), QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
    // Keeps a reference to the centre above, which therefore has to be built first and destroyed
    // last.
    std::unique_ptr<SystemNotificationController> notificationController_ =
        std::make_unique<SystemNotificationController>(*notificationCenter_, *defaults_);
    PendingMeetingsTrackingAdapter tracking_{pending_};
    MeetingNotesWindowRequests windowRequests_{window_};
    std::shared_ptr<CaptureTapRegistry> taps_ = std::make_shared<CaptureTapRegistry>();
    PermissionManager permissionManager_{taps_};
    RecordingPreferencesStore preferencesStore_{*defaults_, nullptr};
    // The picker answers at once with no folder and the other callback ignores its argument, so no
    // dialog can hold up a test.
    RecordingsFolderCoordinator folderCoordinator_{
        *defaults_,
        [](const RecordingsFolderCoordinator::PickerRequest&) -> std::optional<QString> {
            return std::nullopt;
        },
        [](const QString&) {}};
    ActiveRecordingMarkerStore markerStore_{places_.markerFolder()};
    RealtimeTranscriptionProviderRegistry providers_{
        [coordinator = coordinator_]() -> QCoro::Task<QString> {
            co_return co_await coordinator->validAccessToken();
        },
        CorvelRealtimeSession::Options{systemClock_.get(), {}, {}}, serviceInfo(places_)};
    // Shared, because each repair hands it to an uploader of its own.
    std::shared_ptr<SerialWorker> uploadWorker_ =
        std::make_shared<SerialWorker>(QStringLiteral("road-upload"));
    // Filled by launch(), and declared last because the view models use nearly everything above.
    std::unique_ptr<RecordingViewModel> viewModel_;
    RecordingFinalizer* finalizer_ = nullptr;
    std::unique_ptr<MeetingNotesViewModel> notesViewModel_;
};

} // namespace corvel::test
