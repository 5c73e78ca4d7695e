/*
 * Builds the app's startup record in one pass of numbered steps, announcing each to an optional
 * observer. The pass first clears leftovers of retired features, then reads the onboarding flag
 * and the recordings folder, then builds the models. Order matters because later objects receive
 * pointers or references to earlier ones: the notice centre precedes the models that post to it,
 * and the workspace store precedes the account, sync engine and repository. The services share one
 * session coordinator and one set of defaults, and reach tokens and owners through the closures of
 * `AppBootstrapClosures`.
 */
#include "app/AppBootstrapFactory.h"

#include "account/AccountModel.h"
#include "account/AccountSecurityModel.h"
#include "account/LastUsedSignInMethodStore.h"
#include "account/SessionCoordinator.h"
#include "account/SessionPersisting.h"
#include "api/APIConfiguration.h"
#include "api/LiveCorvelAPIClient.h"
#include "assistant/AIRequestPolicy.h"
#include "assistant/MiddlewareNuvraService.h"
#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "audio/RecordingSourceMuteModel.h"
#include "detection/MeetingDetectionCatalog.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "detection/calendar/CalendarModel.h"
#include "detection/calendar/CorvelCalendarSource.h"
#include "detection/connectors/ConnectorsModel.h"
#include "detection/pending/PendingMeetingServiceHooks.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingRepairUploader.h"
#include "foundation/AppLanguage.h"
#include "foundation/AppTelemetry.h"
#include "foundation/AppTelemetryEvent.h"
#include "foundation/AsyncClock.h"
#include "foundation/FilePaths.h"
#include "foundation/UserDefaults.h"
#include "notes/CorvelAudioResourceLoader.h"
#include "notes/MeetingNotesStore.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/PendingNoteWriter.h"
#include "notes/workspace/WorkspaceCachePolicy.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceStoreLocation.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "notices/AppVersion.h"
#include "notices/FileAppNoticeInboxStore.h"
#include "recording/RecordingPreferencesStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "recording/RecordingsFolderCoordinator.h"
#include "transcription/RealtimeTranscriptionProviderRegistry.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionProviderConfig.h"
#include "transcription/TranscriptionSettingsModel.h"
#include "transcription/TranscriptionText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

namespace corvel {
namespace {

// The position in this list is the step number used in `make`, counted from one. Adding, removing
// or moving a step means changing this list and renumbering the later `step` calls together, or
// the observer hears the wrong names.
const QStringList kStepNames = {
    QStringLiteral("purgeRetiredNotionData"),
    QStringLiteral("deleteRetiredProviderCredentials"),
    QStringLiteral("removeRetiredDefaults"),
    QStringLiteral("purgeRetiredLocalMeetingGroups"),
    QStringLiteral("purgePreSaaSTranscriptionQueue"),
    QStringLiteral("loadSnapshot"),
    QStringLiteral("recordingsFolderState"),
    QStringLiteral("deviceID"),
    QStringLiteral("appPresentationModel"),
    QStringLiteral("noticeInboxStore"),
    QStringLiteral("appNoticeCenter"),
    QStringLiteral("recordingStatusModel"),
    QStringLiteral("recordingLevelsModel"),
    QStringLiteral("recordingTimerModel"),
    QStringLiteral("recordingTranscriptModel"),
    QStringLiteral("recordingSourceMuteModel"),
    QStringLiteral("permissionStatusModel"),
    QStringLiteral("appPreferencesModel"),
    QStringLiteral("meetingDetectionPromptModel"),
    QStringLiteral("meetingEndedReminderModel"),
    QStringLiteral("transcriptionSettingsModel"),
    QStringLiteral("meetingNotesWindowModel"),
    QStringLiteral("workspaceStore"),
    QStringLiteral("accountModel"),
    QStringLiteral("connectorsModel"),
    QStringLiteral("accountSecurityModel"),
    QStringLiteral("calendarModel"),
    QStringLiteral("workspaceSyncEngine"),
    QStringLiteral("workspaceNotesRepository"),
    QStringLiteral("aiRequestPolicy"),
    QStringLiteral("nuvraService"),
    QStringLiteral("summaryService"),
    QStringLiteral("pendingNoteWriter"),
    QStringLiteral("audioResourceLoader"),
    QStringLiteral("pendingMeetingsModel"),
    QStringLiteral("recordingFinalizationStatusLookup"),
    QStringLiteral("recordingRepairer"),
    QStringLiteral("realtimeTranscriptionProviders"),
    QStringLiteral("bootstrapReturned"),
};

// Hands an account event to telemetry, which drops it unless configured and allowed.
void recordAccountEvent(const QString& event, const QMap<QString, QString>& parameters) {
    // The account reports events by their raw name, so the matching enumerator is searched for.
    // The scan covers only the values from `appStarted` to `askCorvelSubmitted`: an enumerator
    // declared outside that range would not be found, and a name without a match is dropped
    // silently.
    for (int value = static_cast<int>(AppTelemetryEvent::appStarted);
         value <= static_cast<int>(AppTelemetryEvent::askCorvelSubmitted); ++value) {
        const auto candidate = static_cast<AppTelemetryEvent>(value);
        if (rawValue(candidate) == event) {
            AppTelemetry::shared().record(candidate, parameters);
            return;
        }
    }
}

// The folder must have a value, as it is dereferenced without a check; callers test `appSupport`
// first. Despite the name it also builds paths of files.
QString subfolder(const std::optional<QString>& folder, const QString& name) {
    return QDir(*folder).filePath(name);
}

} // namespace

const QStringList& AppBootstrapFactory::stepNames() {
    return kStepNames;
}

// Takes the number counted from one, so `step(1)` reports the first entry of the list. `make`
// calls it before the work of a step, so if a step throws, the last name reported is the one that
// failed. An index outside the list is not allowed.
void AppBootstrapFactory::step(int index) const {
    if (observer) {
        observer(kStepNames.at(index - 1));
    }
}

// The defaults, both clocks, the session coordinator, the session persistence, the permission
// manager and the preferences store are dereferenced without checks, so they must be set before
// this is called.
AppBootstrap AppBootstrapFactory::make() const {
    UserDefaults& defaults = *userDefaults;
    const std::optional<QString>& appSupport = places.appSupport;
    // Each user of the service holds its own client value over the one network session.
    APIConfiguration::Environment environment;
    for (auto variable = places.environment.cbegin(); variable != places.environment.cend(); ++variable) {
        environment.insert(variable.key(), variable.value());
    }
    const APIConfiguration configuration = APIConfiguration::resolved(environment, places.infoDictionary);
    // Captures by reference, so it may be called only while `make` runs and must not be stored in
    // a closure that outlives it.
    const auto newClient = [&] { return std::make_shared<LiveCorvelAPIClient>(configuration, network); };
    // A local share that closures can capture by value, so they keep the coordinator alive without
    // referring to the factory.
    const std::shared_ptr<SessionCoordinator> coordinator = sessionCoordinator;
    AppBootstrap record;

    // The keychain's Notion item is deleted on the keychain worker after the session was read; its
    // queue file goes here.
    step(1);
    if (appSupport) {
        // Removing a file that is not there merely returns false, which is ignored, so this can
        // run at each start.
        QFile::remove(subfolder(appSupport, QStringLiteral("notion-sync-queue.json")));
    }
    // The retired provider credentials likewise go on the keychain worker, after the session's read.
    step(2);
    step(3);
    // These keys go before step 7, which resolves the recordings folder from the same defaults.
    for (const char* key : {"activeTranscriptionProviderId", "activeSummaryProviderId",
                            FilePaths::kCustomRecordingsDirectoryKey}) {
        defaults.remove(QString::fromLatin1(key));
    }
    step(4);
    preferencesStore->purgeRetiredLocalMeetingGroups();
    step(5);
    const QString purgedFlag = QString::fromLatin1(RecordingPreferencesStore::kDidPurgeQueueKey);
    if (!defaults.boolValue(purgedFlag)) {
        // Marked first: the purge is tried once, whatever becomes of it.
        defaults.setBool(purgedFlag, true);
        if (appSupport) {
            QFile::remove(subfolder(appSupport, QStringLiteral("transcript-finalization-queue.json")));
            // The same path is cleared in two ways: `removeRecursively` deletes a folder with its
            // contents, and the `QFile::remove` after it handles a plain file of that name.
            QDir(subfolder(appSupport, QStringLiteral("transcript-finalization-queue.artifacts")))
                .removeRecursively();
            QFile::remove(subfolder(appSupport, QStringLiteral("transcript-finalization-queue.artifacts")));
        }
    }
    // Of the snapshot only the onboarding flag is read; the provider lists it once carried were
    // purged above.
    step(6);
    const bool hasCompletedOnboarding =
        defaults.boolValue(QString::fromLatin1(RecordingPreferencesStore::kHasCompletedOnboardingKey));
    step(7);
    RecordingsFolderState folderState;
    // A folder that cannot be resolved must not stop the start: the default state is used instead,
    // and it goes on to the preferences model in step 18 and the notes window model in step 22.
    try {
        folderState =
            RecordingsFolderCoordinator::makeState(FilePaths::recordingsDirectoryResolution(defaults));
    } catch (...) {
        folderState = RecordingsFolderState{};
    }
    step(8);
    const QString deviceID = sessionPersistence->loadOrCreateDeviceID();

    step(9);
    record.appPresentationModel = std::make_unique<AppPresentationModel>();
    step(10);
    // Without a data folder the pointer stays null and is passed on as null to the notice centre
    // in the next step.
    if (appSupport) {
        record.noticeInboxStore =
            std::make_shared<FileAppNoticeInboxStore>(subfolder(appSupport, QStringLiteral("NoticeInbox")));
    }
    step(11);
    // The time closures hold their own share of the clock, so they stay usable after the factory
    // is gone. The calendar in step 27 uses the same clock.
    const std::shared_ptr<const AsyncClock> now = clock;
    record.appNoticeCenter = std::make_unique<AppNoticeCenter>(
        [now] { return now->now(); }, AppNoticeCenter::kDefaultInboxLimit, record.noticeInboxStore);
    // Refers to the object behind the `unique_ptr`, not to the record's member, so models that
    // keep this reference are unaffected when the record is moved out.
    AppNoticeCenter& notices = *record.appNoticeCenter;
    step(12);
    RecordingStatusModel::StartValues start;
    start.hasCompletedOnboarding = hasCompletedOnboarding;
    record.recordingStatusModel = std::make_unique<RecordingStatusModel>(notices, defaults, *clock, start);
    step(13);
    record.recordingLevelsModel = std::make_unique<RecordingLevelsModel>(0.0F, 0.0F);
    step(14);
    record.recordingTimerModel = std::make_unique<RecordingTimerModel>(0);
    step(15);
    record.recordingTranscriptModel = std::make_unique<RecordingTranscriptModel>();
    step(16);
    record.recordingSourceMuteModel = std::make_unique<RecordingSourceMuteModel>(false, false);
    step(17);
    // The three permissions are read at this moment and passed as plain start values; a later
    // change does not reach the model through these arguments.
    record.permissionStatusModel = std::make_unique<PermissionStatusModel>(
        permissionManager->screenRecordingPermissionGranted(), permissionManager->hasMicrophonePermission(),
        permissionManager->hasAudioCapturePermission());
    step(18);
    record.appPreferencesModel =
        std::make_unique<AppPreferencesModel>(defaults, MeetingDetectionCatalog::definitions(), folderState);
    step(19);
    record.meetingDetectionPromptModel = std::make_unique<MeetingDetectionPromptModel>(notices, defaults);
    step(20);
    record.meetingEndedReminderModel = std::make_unique<MeetingEndedReminderModel>(notices, defaults);
    step(21);
    // The one provider in the list and the id passed after it come from the same `managedCorvel()`
    // definition, so the id names an entry of the list. No summary providers are offered.
    record.transcriptionSettingsModel = std::make_unique<TranscriptionSettingsModel>(
        defaults, QList<TranscriptionProviderConfig>{TranscriptionProviderConfig::managedCorvel()},
        TranscriptionProviderConfig::managedCorvel().id, QList<SummaryProviderConfig>{}, std::nullopt,
        std::nullopt);
    step(22);
    record.meetingNotesWindowModel =
        std::make_unique<MeetingNotesWindowModel>(folderState.recordingsFolderPath);

    step(23);
    // Without a data folder the cache goes to a folder only this user can enter: under a fixed name
    // in the shared temporary folder, another local user could make the file or a link there first.
    const WorkspaceStoreLocation location =
        appSupport ? WorkspaceStoreLocation{subfolder(appSupport, QStringLiteral("workspace.sqlite")),
                                            subfolder(appSupport, QStringLiteral("WorkspaceAudioCache"))}
                   : WorkspaceStoreLocation::fallback();
    WorkspaceStore::Environment storeEnvironment;
    storeEnvironment.clock = clock;
    // A raw pointer, which holds because the notice centre is declared before the store in the
    // record and is therefore destroyed after it.
    storeEnvironment.notices = &notices;
    storeEnvironment.defaults = userDefaults;
    // The cache policy is read from the defaults here, after the clean-up steps.
    record.workspaceStore =
        std::make_unique<WorkspaceStore>(location.databasePath, location.audioCacheDirectory,
                                         WorkspaceCachePolicy::stored(defaults), storeEnvironment);
    // The account, the sync engine, the notes repository and the pending-meeting hooks work on
    // this one store, so they see the same cached data.
    WorkspaceStore& store = *record.workspaceStore;

    step(24);
    AccountModel::Environment accountEnvironment;
    // The language is looked up when the closure is called and not when it is built, so a language
    // changed after the start is picked up by a later call. The system locale is passed along with
    // the stored choice.
    accountEnvironment.authEmailLanguage = [defaults = userDefaults] {
        const std::optional<QString> language = defaults->string(AppLanguage::kDefaultsKey.toString());
        return AccountModel::authEmailLanguage(language, QLocale::system().name());
    };
    accountEnvironment.currentAppVersion = AppVersion::current(places.infoDictionary);
    accountEnvironment.telemetry = recordAccountEvent;
    accountEnvironment.clock = clock;
    accountEnvironment.serviceBaseURL = configuration.baseURL();
    accountEnvironment.defaults = userDefaults;
    // The last sign-in method lives in the app's defaults, whatever the factory was given.
    LastUsedSignInMethodStore signInMethods(
        [defaults = userDefaults](const QString& key) -> std::optional<QString> {
            // A missing key and an empty string both come back as none, so the store needs to
            // handle just one form of "no method remembered".
            const QString value = defaults->string(key).value_or(QString());
            return value.isEmpty() ? std::nullopt : std::optional(value);
        },
        [defaults = userDefaults](const QString& key, const QString& value) {
            defaults->setString(key, value);
        });
    // The sign-in store and the environment are moved in and must not be used below this call.
    record.accountModel = std::make_unique<AccountModel>(
        coordinator, &store, &notices, std::move(signInMethods), std::move(accountEnvironment));
    // Closures in steps 26, 35 and 37 capture this guarded pointer. It turns null once the account
    // model is destroyed, and they then find no owner or do nothing.
    const QPointer<AccountModel> account(record.accountModel.get());

    step(25);
    record.connectorsModel = std::make_unique<ConnectorsModel>(
        newClient(), AppBootstrapClosures::validToken(coordinator), ConnectorsModel::ConnectServiceFactory{},
        calendarEnabled, 2.0, 30, defaults);
    step(26);
    record.accountSecurityModel = std::make_unique<AccountSecurityModel>(
        newClient(), sessionPersistence->loadOrCreateDeviceID(),
        AppBootstrapClosures::validToken(coordinator),
        [account]() -> QCoro::Task<void> {
            const QPointer<AccountModel> model = account;
            if (AccountModel* const signingOut = model.data(); signingOut != nullptr) {
                co_await signingOut->signOut();
            }
        },
        userDefaults);
    step(27);
    // A development source wins even when the calendar is disabled. The service's source is built
    // only if there is none and the calendar is enabled; otherwise the model receives a null
    // source. That source gets the optional token, so a signed-out session appears as no token and
    // not as an error.
    std::unique_ptr<CalendarSource> calendarSource = CalendarModel::developmentSource(calendarEnvironment);
    if (!calendarSource && calendarEnabled) {
        calendarSource = std::make_unique<CorvelCalendarSource>(
            newClient(), AppBootstrapClosures::optionalToken(coordinator), QStringLiteral("google-calendar"));
    }
    record.calendarModel =
        std::make_unique<CalendarModel>(std::move(calendarSource), [now] { return now->now(); });
    step(28);
    // The engine and the repository below take both the token and the owner id from the session
    // coordinator, not from the account model. While signed out, asking for the owner fails with
    // `APIError::notAuthenticated`.
    record.workspaceSyncEngine = std::make_unique<WorkspaceSyncEngine>(
        newClient(), &store, AppBootstrapClosures::validToken(coordinator),
        AppBootstrapClosures::sessionOwner(coordinator), userDefaults);
    step(29);
    record.workspaceNotesRepository = std::make_unique<WorkspaceNotesRepository>(
        newClient(), &store, AppBootstrapClosures::validToken(coordinator),
        AppBootstrapClosures::sessionOwner(coordinator));
    step(30);
    // Shared because the assistant in step 31 and the summaries in step 32 resolve their tier
    // through this same policy, and their closures must keep it alive during a wait.
    record.aiRequestPolicy = std::make_shared<AIRequestPolicy>(
        userDefaults.get(), AIRequestPolicy::cachedEntitlementOf(*coordinator));
    step(31);
    // Every budget gets the tier the policy resolves; the budget itself changes nothing on the wire.
    record.nuvraService = std::make_unique<MiddlewareNuvraService>(
        newClient(), AppBootstrapClosures::validToken(coordinator),
        [policy = record.aiRequestPolicy](NuvraResponseBudget) -> QCoro::Task<APIQualityTier> {
            // Holds the policy in the coroutine's frame, so it survives even if the service that
            // owns this closure is destroyed before the tier is resolved.
            const std::shared_ptr<AIRequestPolicy> resolving = policy;
            co_return co_await resolving->resolvedTier();
        },
        userDefaults.get());
    step(32);
    // A plain value that others may copy, as the provisional summariser does; the tier closure in
    // each copy still refers to the one shared policy.
    record.summaryService =
        SummaryService{newClient(), AppBootstrapClosures::validToken(coordinator),
                       [policy = record.aiRequestPolicy]() -> QCoro::Task<APIQualityTier> {
                           const std::shared_ptr<AIRequestPolicy> resolving = policy;
                           co_return co_await resolving->resolvedTier();
                       }};
    step(33);
    // The worker must exist before the writer, which takes it by reference. It is also declared
    // first in the record, so the writer is destroyed while its worker still exists.
    record.noteFiles = std::make_unique<SerialWorker>(QStringLiteral("note-files"));
    record.pendingNoteWriter = std::make_unique<PendingNoteWriter>(MeetingNotesStore(defaults),
                                                                   *record.noteFiles, defaults, *waitClock);
    step(34);
    // Stored in the record before it is dereferenced below; a temporary client would be gone as
    // soon as the loader was built.
    record.audioResourceClient = newClient();
    record.audioResourceLoader = std::make_unique<CorvelAudioResourceLoader>(
        *record.audioResourceClient, *clock, AppBootstrapClosures::validToken(coordinator),
        AppBootstrapClosures::refreshedToken(coordinator));
    step(35);
    record.pendingMeetingsModel = std::make_unique<PendingMeetingsModel>(*waitClock, defaults);
    // Kept in a local because two users share this client: the pending-meeting hooks here and the
    // finalisation lookup in step 36.
    const std::shared_ptr<LiveCorvelAPIClient> recordingsClient = newClient();
    PendingMeetingServiceHooks::Account hooksAccount;
    // The user id comes from the account model and so exists only in its signed-in status, whereas
    // the device id below is taken from the coordinator's stored session. Both are evaluated at
    // each call and give none when there is nothing to report.
    hooksAccount.userID = [account] { return AppBootstrapClosures::signedInOwner(account); };
    hooksAccount.deviceID = [coordinator]() -> std::optional<QString> {
        const std::optional<StoredSession>& session = coordinator->state().session();
        return session ? std::optional(session->deviceID) : std::nullopt;
    };
    hooksAccount.validAccessToken = AppBootstrapClosures::validToken(coordinator);
    PendingMeetingServiceHooks::install(*record.pendingMeetingsModel, store, recordingsClient,
                                        std::move(hooksAccount));
    step(36);
    record.recordingFinalizationStatusLookup =
        AppBootstrapClosures::finalizationStatusLookup(recordingsClient, coordinator);
    step(37);
    // The uploader's tokens are bound to an owner: a request naming an account that is not signed
    // in, or no longer is when the token arrives, is refused, so a repair cannot go out under
    // another user's session.
    const RecordingRepairUploader uploader(
        newClient(), AppBootstrapClosures::ownerBoundToken(account, coordinator), uploadWorker);
    record.recordingRepairer = [uploader](ActiveRecordingMarker marker,
                                          CancellationToken cancellation) -> QCoro::Task<QString> {
        // The copy keeps the uploader alive for the whole repair, even if the record's closure is
        // replaced meanwhile. The marker and the cancellation token are parameters, already held
        // by the frame, so they can be moved on.
        const RecordingRepairUploader uploading = uploader;
        auto repairing = uploading.repair(std::move(marker), std::move(cancellation));
        co_return co_await std::move(repairing);
    };
    step(38);
    record.realtimeTranscriptionProviders = std::make_unique<RealtimeTranscriptionProviderRegistry>(
        AppBootstrapClosures::validToken(coordinator),
        CorvelRealtimeSession::Options{clock.get(), TranscriptionText::localizer(defaults), {}},
        places.infoDictionary);
    // Announced when the models are built but before the borrowed pointers are filled in and the
    // record is handed back.
    step(39);
    record.permissionManager = permissionManager;
    record.preferencesStore = preferencesStore;
    record.recordingsFolderCoordinator = recordingsFolderCoordinator;
    // Returning moves the record or builds it in place. Either way the models stay where they were
    // allocated, so the references and pointers given out above remain valid.
    return record;
}

} // namespace corvel
