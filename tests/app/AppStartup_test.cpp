#include "AppTestPlaces.h"

#include "app/AppBootstrapFactory.h"
#include "app/DivuzoRoredarApp.h"
#include "detection/MeetingDetectionController.h"
#include "detection/calendar/CalendarModel.h"
#include "foundation/KeychainStore.h"
#include "foundation/UserDefaults.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notices/AppPresentationModel.h"
#include "support/Coro.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvel {
namespace {

using test::AppTestPlaces;
using test::runSync;

// The start's steps as the app runs them: its own, the composition root's within "bootstrap", and
// what is built for the recording view model within "recordingViewModel".
const QStringList kExpectedStartSteps = {
    "fonts", "defaultsAndEnvironment", "preferencesStore", "recordingsFolderCoordinator", "permissionManager",
    "sessionKeychain", "apiClient", "sessionCoordinator", "bootstrap",
    // the composition root
    "purgeRetiredNotionData", "deleteRetiredProviderCredentials", "removeRetiredDefaults",
    "purgeRetiredLocalMeetingGroups", "purgePreSaaSTranscriptionQueue", "loadSnapshot",
    "recordingsFolderState", "deviceID", "appPresentationModel", "noticeInboxStore", "appNoticeCenter",
    "recordingStatusModel", "recordingLevelsModel", "recordingTimerModel", "recordingTranscriptModel",
    "recordingSourceMuteModel", "permissionStatusModel", "appPreferencesModel", "meetingDetectionPromptModel",
    "meetingEndedReminderModel", "transcriptionSettingsModel", "meetingNotesWindowModel", "workspaceStore",
    "accountModel", "connectorsModel", "accountSecurityModel", "calendarModel", "workspaceSyncEngine",
    "workspaceNotesRepository", "aiRequestPolicy", "nuvraService", "summaryService", "pendingNoteWriter",
    "audioResourceLoader", "pendingMeetingsModel", "recordingFinalizationStatusLookup", "recordingRepairer",
    "realtimeTranscriptionProviders", "bootstrapReturned",
    // after the bootstrap
    "quotaRefresh", "telemetry", "systemNotifications", "appearance", "appIcon", "fields", "updater",
    "recordingViewModel", "meetingDetectionController", "recordingController", "nuvraContextRepository",
    "activeRecordingMarkerStore", "recordingViewModelBuilt", "recordingFinalizer", "recordingClosures",
    "model", "onboarding"};

const QStringList kPurgedKeys = {"activeTranscriptionProviderId", "activeSummaryProviderId",
                                 "customRecordingsDirectoryPath", "meetingNoteGroups.v1.owner-a",
                                 "meetingNoteGroups.v1.owner-b"};

class AppStartupTest : public ::testing::Test {
protected:
    // The defaults file as a previous version left it.
    void seedDefaults(const std::function<void(UserDefaults&)>& more = {}) {
        UserDefaults defaults(places_.road().defaultsFile());
        for (const QString& key : kPurgedKeys) {
            defaults.setString(key, QStringLiteral("left by an older version"));
        }
        defaults.setString(QStringLiteral("keptPreference"), QStringLiteral("kept"));
        if (more) {
            more(defaults);
        }
        ASSERT_TRUE(defaults.flush());
    }

    std::unique_ptr<DivuzoRoredarApp> start(DivuzoRoredarApp::Inputs inputs) {
        return runSync(DivuzoRoredarApp::start(std::move(inputs)), 60000);
    }

    AppTestPlaces places_;
};

TEST_F(AppStartupTest, BuildsEverythingInTheComposedOrderAfterThePurges) {
    seedDefaults();
    const QString deviceItem = QStringLiteral("DeviceID_v1");
    QStringList steps;
    QStringList keysLeftWhenPreferencesRead;
    bool deviceStoredBeforeServices = false;
    DivuzoRoredarApp::Inputs inputs = places_.inputs();
    const std::shared_ptr<test::InMemoryKeychainBackend> keychain = places_.keychain();
    const QString service = places_.road().keychainService;
    const auto defaults = std::make_shared<UserDefaults>(places_.road().defaultsFile());
    inputs.defaults = defaults;
    inputs.observer = [&](const QString& step) {
        steps.append(step);
        if (step == QLatin1String("appPreferencesModel")) {
            // What the preferences are about to read.
            for (const QString& key : kPurgedKeys) {
                if (defaults->contains(key)) {
                    keysLeftWhenPreferencesRead.append(key);
                }
            }
        }
        if (step == QLatin1String("accountModel")) {
            deviceStoredBeforeServices = keychain->contains(service, deviceItem);
        }
    };
    const std::unique_ptr<DivuzoRoredarApp> app = start(std::move(inputs));

    EXPECT_EQ(steps, kExpectedStartSteps);
    EXPECT_EQ(DivuzoRoredarApp::stepNames(), kExpectedStartSteps);
    EXPECT_TRUE(keysLeftWhenPreferencesRead.isEmpty())
        << keysLeftWhenPreferencesRead.join(u' ').toStdString();
    EXPECT_TRUE(deviceStoredBeforeServices) << "the device id exists before any service runs";
    EXPECT_EQ(app->defaults().string(QStringLiteral("keptPreference")), QStringLiteral("kept"));
    EXPECT_FALSE(app->bootstrap().calendarModel->source()) << "the calendar is off unless switched on";
}

// The items older versions left in the keyring go, but only after the session was read: the start
// waits for that read alone.
TEST_F(AppStartupTest, DeletesTheRetiredKeyringItemsAfterReadingTheSession) {
    const std::shared_ptr<test::InMemoryKeychainBackend> keychain = places_.keychain();
    const QString service = places_.road().keychainService;
    const QList<QStringView> retired = {
        KeychainStore::kOpenAISummaryAccount, KeychainStore::kLegacyLLMGatewayAccount,
        KeychainStore::kTranscriptionProvidersKey, KeychainStore::kSummaryProvidersKey,
        KeychainStore::kNotionSyncConfigKey};
    for (const QStringView account : retired) {
        ASSERT_EQ(keychain->add(service, account.toString(), "left by an older version"),
                  KeychainBackend::Status::Success);
    }
    const std::unique_ptr<DivuzoRoredarApp> app = start(places_.inputs());

    EXPECT_TRUE(keychain->contains(service, KeychainStore::kDeviceIDKey.toString()));
    EXPECT_TRUE(test::spinUntil([&] {
        return std::none_of(retired.begin(), retired.end(), [&](QStringView account) {
            return keychain->contains(service, account.toString());
        });
    }));
}

// Detection starts while the recording view model is built only once its onboarding is done, and
// so before onboarding is scheduled.
TEST_F(AppStartupTest, StartsMeetingDetectionOnlyAfterItsOnboarding) {
    for (const bool completed : {false, true}) {
        SCOPED_TRACE(completed);
        seedDefaults([completed](UserDefaults& defaults) {
            defaults.setBool(QStringLiteral("hasCompletedOnboarding"), completed);
        });
        const std::unique_ptr<DivuzoRoredarApp> app = start(places_.inputs());
        EXPECT_EQ(app->meetingDetectionController().isStarted(), completed);
        EXPECT_EQ(app->bootstrap().appPresentationModel->pendingWindow().has_value(), !completed)
            << "onboarding is scheduled only for a user who has not finished it";
    }
}

// What the composition root does with the places and the defaults it is given.
struct PlacesCase {
    const char* name;
    bool queueAlreadyPurged;
    bool withAppSupport;
    std::optional<QString> calendarSwitch;
    bool queueFilesRemain;
    bool calendarSource;
};

class AppStartupPlacesTest : public AppStartupTest, public ::testing::WithParamInterface<PlacesCase> {};

TEST_P(AppStartupPlacesTest, PurgesAndPlacesAsTheDefaultsAndFoldersSay) {
    const PlacesCase& given = GetParam();
    seedDefaults([&](UserDefaults& defaults) {
        defaults.setBool(QStringLiteral("didPurgePreSaaSTranscriptionQueue"), given.queueAlreadyPurged);
    });
    const QString support = places_.road().appSupport();
    ASSERT_TRUE(QDir().mkpath(support + QStringLiteral("/transcript-finalization-queue.artifacts")));
    QFile queue(support + QStringLiteral("/transcript-finalization-queue.json"));
    ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
    queue.close();

    DivuzoRoredarApp::Inputs inputs = places_.inputs();
    if (!given.withAppSupport) {
        inputs.places.appSupport = std::nullopt;
    }
    if (given.calendarSwitch) {
        inputs.places.environment.insert(QStringLiteral("CORVEL_CALENDAR_EVENTKIT"), *given.calendarSwitch);
    }
    const std::unique_ptr<DivuzoRoredarApp> app = start(std::move(inputs));
    AppBootstrap& record = app->bootstrap();

    EXPECT_EQ(QFile::exists(queue.fileName()), given.queueFilesRemain);
    EXPECT_EQ(QDir(support + QStringLiteral("/transcript-finalization-queue.artifacts")).exists(),
              given.queueFilesRemain);
    EXPECT_TRUE(app->defaults().boolValue(QStringLiteral("didPurgePreSaaSTranscriptionQueue")));
    if (given.withAppSupport) {
        EXPECT_EQ(record.workspaceStore->databasePath(), support + QStringLiteral("/workspace.sqlite"));
        EXPECT_TRUE(record.noticeInboxStore);
    } else {
        EXPECT_EQ(record.workspaceStore->databasePath(),
                  QDir(QDir::tempPath()).filePath(QStringLiteral("corvel-workspace.sqlite")));
        EXPECT_FALSE(record.noticeInboxStore) << "notices live in memory only";
    }
    EXPECT_EQ(record.calendarModel->source() != nullptr, given.calendarSource);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppStartupPlacesTest,
    ::testing::Values(PlacesCase{"firstStart", false, true, std::nullopt, false, false},
                      PlacesCase{"queueAlreadyPurged", true, true, std::nullopt, true, false},
                      PlacesCase{"noApplicationSupport", true, false, std::nullopt, true, false},
                      PlacesCase{"calendarSwitchYes", true, true, QStringLiteral("YES"), true, true},
                      PlacesCase{"calendarSwitchZero", true, true, QStringLiteral("0"), true, false}),
    [](const auto& generated) { return std::string(generated.param.name); });

} // namespace
} // namespace corvel
