/*
 * Starts the whole app inside the test process on folders, defaults and an in-memory keychain of
 * the test's own, then checks what the start built, purged and reported. A test first seeds the
 * defaults file or the keychain, adjusts the inputs, and runs the start to its end; the seeding
 * has to come first because the start itself does the purging. The assertions then read the app's
 * bootstrap record, and poll for work that may finish after the start has returned. Tests that
 * start the app several times reuse the same places, so each turn sets the state it depends on
 * again.
 */
#include "AppTestPlaces.h"

#include "account/AccountModel.h"
#include "account/KeychainSessionStore.h"
#include "app/AppBootstrapFactory.h"
#include "app/DivuzoRoredarApp.h"
#include "detection/MeetingDetectionController.h"
#include "detection/calendar/CalendarModel.h"
#include "foundation/KeychainStore.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceStoreLocation.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPresentationModel.h"
#include "support/Coro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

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
    "activeRecordingMarkerStore", "recordingViewModelBuilt", "recordingFinalizer", "model", "onboarding"};

// Seeded before a start and expected gone by the time the preferences model is built. The last two
// differ only in their owner ending, so a purge that handled a single owner would leave the other
// behind and fail the order test.
const QStringList kPurgedKeys = {"activeTranscriptionProviderId", "activeSummaryProviderId",
                                 "customRecordingsDirectoryPath", "meetingNoteGroups.v1.owner-a",
                                 "meetingNoteGroups.v1.owner-b"};

// Googletest builds a new fixture for each test, so places are not shared between tests. Within
// one test, each start goes to the same defaults file and keychain.
class AppStartupTest : public ::testing::Test {
protected:
    // The defaults file as a previous version left it.
    void seedDefaults(const std::function<void(UserDefaults&)>& more = {}) {
        // A local object, gone when the helper returns; the app reads the values back from the
        // file, which is why the flush below has to succeed.
        UserDefaults defaults(places_.road().defaultsFile());
        for (const QString& key : kPurgedKeys) {
            defaults.setString(key, QStringLiteral("left by an older version"));
        }
        // The control for the purges: it is not among the purged keys, so it shows that they
        // remove chosen keys and do not clear the whole file.
        defaults.setString(QStringLiteral("keptPreference"), QStringLiteral("kept"));
        // Runs after the common values and before the flush, so a test's additions reach the file
        // in the same write and may replace a common value. The default argument is an empty
        // function, which tests false here.
        if (more) {
            more(defaults);
        }
        // The assertion macro returns from the function it stands in, which is why this helper
        // returns void. A failure marks the test as failed but does not by itself end the caller.
        ASSERT_TRUE(defaults.flush());
    }

    // Blocks until the asynchronous start has finished, so callers get a built app and need no
    // loop of their own. The inputs are moved along, so a caller that wants a part of them later
    // keeps its own handle first.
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
    DivuzoRoredarApp::Inputs inputs = places_.inputs();
    const std::shared_ptr<test::InMemoryKeychainBackend> keychain = places_.keychain();
    const QString service = places_.road().keychainService;
    // Shared with the app, so that the observer looks at the very object the purges work on. A
    // second object opened on the same file could still hold the keys from its own load.
    const auto defaults = std::make_shared<UserDefaults>(places_.road().defaultsFile());
    inputs.defaults = defaults;
    // Captures by reference, which holds because the lists and the defaults are declared before
    // the app and therefore outlive it.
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
    };
    const std::unique_ptr<DivuzoRoredarApp> app = start(std::move(inputs));

    // List equality covers order and count, so a step that is missing, repeated or moved fails.
    // The next check holds the declared names to the same list, so the steps that run and the
    // steps that are declared cannot drift apart.
    EXPECT_EQ(steps, kExpectedStartSteps);
    EXPECT_EQ(DivuzoRoredarApp::stepNames(), kExpectedStartSteps);
    EXPECT_TRUE(keysLeftWhenPreferencesRead.isEmpty())
        << keysLeftWhenPreferencesRead.join(u' ').toStdString();
    // A first start makes the device id before any service runs and stores it on the keychain's
    // worker after the reads the window waits for (the session store's own tests hold the two equal).
    EXPECT_TRUE(test::spinUntil([&] { return keychain->contains(service, deviceItem); }))
        << "the device id is stored";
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
        // Each add must succeed, or the check at the end would pass for an item that was never
        // there.
        ASSERT_EQ(keychain->add(service, account.toString(), "left by an older version"),
                  KeychainBackend::Status::Success);
    }
    const std::unique_ptr<DivuzoRoredarApp> app = start(places_.inputs());

    EXPECT_TRUE(keychain->contains(service, KeychainStore::kDeviceIDKey.toString()));
    // The deletions may still be under way when the start returns. Each poll looks at all the
    // accounts again, and a single one left keeps the wait going until it gives up and fails.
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
        // Written in both turns, since the second reuses the first one's defaults file; the app of
        // the first turn is already destroyed by then.
        seedDefaults([completed](UserDefaults& defaults) {
            defaults.setBool(QStringLiteral("hasCompletedOnboarding"), completed);
        });
        const std::unique_ptr<DivuzoRoredarApp> app = start(places_.inputs());
        // With false, detection is not started and a window is pending; with true, detection runs
        // and no window is pending. The two checks are opposites, so neither state can be reached
        // halfway.
        EXPECT_EQ(app->meetingDetectionController().isStarted(), completed);
        EXPECT_EQ(app->bootstrap().appPresentationModel->pendingWindow().has_value(), !completed)
            << "onboarding is scheduled only for a user who has not finished it";
    }
}

// A keychain that cannot keep the sign-in is told once, through the notices and the inbox, with its
// reason. Before, a locked keyring looked like being signed out, and a sign-in the keychain refused was
// gone at the next start, both without a word.
TEST_F(AppStartupTest, AKeychainThatCannotKeepTheSignInIsToldOnce) {
    using Availability = KeychainBackend::Availability;
    // The availability is what the keychain reports about itself, and the last field says whether
    // that alone is enough for a notice before anything is written.
    struct Case {
        const char* name;
        Availability availability;
        const char* message;
        bool toldAtStart;
    };
    // The third keychain reports itself available, so its refusal shows only when a session is
    // written, and nothing is expected at the start.
    const QList<Case> cases{
        {"locked", Availability::locked, "account_keychain_locked_message", true},
        {"missing", Availability::missing, "account_keychain_missing_message", true},
        {"refusing", Availability::available, "account_keychain_write_failed_message", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        places_.keychain()->setAvailability(c.availability);
        // Writes fail in all three cases, yet the expected message follows the availability: the
        // locked keychain keeps its own message after a refused write and does not change to the
        // general one.
        places_.keychain()->setWritesFail(true);
        const std::unique_ptr<DivuzoRoredarApp> app = start(places_.inputs());
        // Run to its end, because the check below looks at the notices at once, without polling.
        runSync(app->bootstrap().accountModel->start());
        // Collects the messages afresh on each call. Comparing the result with a one-element list
        // checks the text and also that there is no second notice under the key.
        const auto told = [&app] {
            QStringList messages;
            for (const AppNotice& notice : app->bootstrap().appNoticeCenter->notices()) {
                if (notice.deduplicationKey == QLatin1String("account-keychain-write-failed"))
                    messages.append(notice.message);
            }
            return messages;
        };
        const QString expected =
            LocalizationSupport::localizedString(QString::fromLatin1(c.message), app->defaults());
        EXPECT_EQ(told(), c.toldAtStart ? QStringList{expected} : QStringList{});

        // Signing in works for this run; each refused write of its session tells nothing new.
        StoredSession session;
        session.accessToken = QStringLiteral("access");
        session.refreshToken = QStringLiteral("refresh");
        session.accessTokenExpiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        session.deviceID = app->sessionStore().loadOrCreateDeviceID();
        session.userID = QStringLiteral("user");
        session.email = QStringLiteral("demo@corvel.test");
        // In the refusing case the list goes from empty to one message after the first write and
        // stays at one after the second. In the other two it holds one message throughout.
        for (int write = 0; write < 2; ++write) {
            app->sessionStore().saveSession(session);
            runSync(app->sessionStore().flush());
            // The refusal reaches the notices on a later turn than the write's end.
            EXPECT_TRUE(test::spinUntil([&] { return told() == QStringList{expected}; }))
                << told().join(QLatin1Char('|')).toStdString();
        }
        // The inbox keeps it, once.
        QStringList filed;
        // The cases share their places, and each expects its own message alone here, so one filed
        // by the case before must not stand beside it.
        for (const AppNotice& notice : app->bootstrap().appNoticeCenter->inboxNotices()) {
            if (notice.deduplicationKey == QLatin1String("account-keychain-write-failed"))
                filed.append(notice.message);
        }
        EXPECT_EQ(filed, QStringList{expected});
    }
}

// What the composition root does with the places and the defaults it is given.
struct PlacesCase {
    const char* name;
    bool queueAlreadyPurged;
    bool withAppSupport;
    // Without a value the variable is left out of the environment altogether, which is a different
    // input from "0", though both expect no calendar source.
    std::optional<QString> calendarSwitch;
    // From here on the fields are expectations; those above are what the case sets up.
    bool queueFilesRemain;
    bool calendarSource;
};

// Takes only the parameter interface beside the fixture, since the fixture already brings the test
// base class; this keeps the seeding and start helpers usable here.
class AppStartupPlacesTest : public AppStartupTest, public ::testing::WithParamInterface<PlacesCase> {};

TEST_P(AppStartupPlacesTest, PurgesAndPlacesAsTheDefaultsAndFoldersSay) {
    const PlacesCase& given = GetParam();
    seedDefaults([&](UserDefaults& defaults) {
        defaults.setBool(QStringLiteral("didPurgePreSaaSTranscriptionQueue"), given.queueAlreadyPurged);
    });
    const QString support = places_.road().appSupport();
    // Creates the support folder along with the subfolder, so the queue file below can be opened
    // in it. Both exist in every case, so their absence after the start can only mean they were
    // removed.
    ASSERT_TRUE(QDir().mkpath(support + QStringLiteral("/transcript-finalization-queue.artifacts")));
    QFile queue(support + QStringLiteral("/transcript-finalization-queue.json"));
    ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
    queue.close();

    DivuzoRoredarApp::Inputs inputs = places_.inputs();
    // Only the app's knowledge of the folder is taken away; the folder and its queue files stay on
    // disk.
    if (!given.withAppSupport) {
        inputs.places.appSupport = std::nullopt;
    }
    if (given.calendarSwitch) {
        // Goes into the inputs' own environment, not the process's, so one case cannot switch the
        // calendar on for the next.
        inputs.places.environment.insert(QStringLiteral("CORVEL_CALENDAR_EVENTKIT"), *given.calendarSwitch);
    }
    const std::unique_ptr<DivuzoRoredarApp> app = start(std::move(inputs));
    AppBootstrap& record = app->bootstrap();

    EXPECT_EQ(QFile::exists(queue.fileName()), given.queueFilesRemain);
    EXPECT_EQ(QDir(support + QStringLiteral("/transcript-finalization-queue.artifacts")).exists(),
              given.queueFilesRemain);
    // Holds in every case: the first start has to turn the flag from false to true, and the others
    // must leave it set.
    EXPECT_TRUE(app->defaults().boolValue(QStringLiteral("didPurgePreSaaSTranscriptionQueue")));
    if (given.withAppSupport) {
        EXPECT_EQ(record.workspaceStore->databasePath(), support + QStringLiteral("/workspace.sqlite"));
        EXPECT_TRUE(record.noticeInboxStore);
    } else {
        // In a folder only this user may enter, never under a fixed name in the shared one.
        const WorkspaceStoreLocation fallback = WorkspaceStoreLocation::fallback();
        EXPECT_EQ(record.workspaceStore->databasePath(), fallback.databasePath);
        EXPECT_EQ(record.workspaceStore->audioCacheDirectory(), fallback.audioCacheDirectory);
        const QFileInfo folder(QFileInfo(fallback.databasePath).absolutePath());
        EXPECT_NE(folder.absoluteFilePath(), QDir(QDir::tempPath()).absolutePath());
        EXPECT_TRUE(folder.isDir());
        EXPECT_EQ(folder.ownerId(), getuid());
        // Keeps only the group's and others' bits, which must all be off. A folder with mode 0700
        // leaves nothing and passes; 0750 leaves read and enter for the group and fails.
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
        EXPECT_FALSE(record.noticeInboxStore) << "notices live in memory only";
    }
    EXPECT_EQ(record.calendarModel->source() != nullptr, given.calendarSource);
}

// Only the first case starts with the purge flag unset, and only there do the queue files go; the
// other four show that a set flag protects them. The names become part of the test names, so they
// must be unique and hold only letters, digits or underscores.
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
