/*
 * Exercises the recording view model's commands: choosing and opening the recordings folder,
 * retrying or dismissing a failed note save, recovery actions, completing onboarding and streaming
 * an assistant request. The fixture tests build the view model with makeViewModel(), issue a
 * command and read its effects from the fixture's models and recording fakes. Held work moves on
 * only when a test advances the manual clock and spins the event loop. Two plain tests leave the
 * fixture out and run the preferences store by itself, covering snapshot loading and the purges of
 * retired data.
 */
#include "recording/RecordingViewModelFixture.h"

#include "assistant/NuvraContextRepository.h"
#include "assistant/NuvraEventStream.h"
#include "assistant/NuvraServiceError.h"
#include "assistant/NuvraStreaming.h"
#include "foundation/KeychainStore.h"
#include "foundation/LocalizationSupport.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "recording/KeychainRecordingPreferences.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace corvel {
namespace {

class RecordingViewModelCommands : public test::RecordingViewModelFixture {
protected:
    // Looks the key up with the test's own defaults, so expectations name a message key and do not
    // depend on its wording.
    QString text(const QString& key) const {
        return LocalizationSupport::localizedString(key, *userDefaults_);
    }
};

TEST_F(RecordingViewModelCommands, ChoosingTheRecordingsFolder) {
    makeViewModel();
    // The folder must exist before it is picked, and it lies beside the fixture's Recordings
    // folder, so the old and the new choice can't be confused.
    const QString chosen = folder_.filePath(QStringLiteral("Chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString aFile = folder_.filePath(QStringLiteral("not-a-folder"));
    QFile file(aFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Cancelled: nothing changes, nothing is shown.
    const int writes = notesWindow_.pathWrites;
    // pickerAnswers_ is still empty, so the fixture's picker returns nullopt, which stands for a
    // cancelled dialog.
    viewModel().chooseCustomRecordingsFolder();
    EXPECT_EQ(notesWindow_.pathWrites, writes);
    EXPECT_FALSE(status_.errorMessage());
    ASSERT_EQ(pickerRequests_.size(), 1);
    EXPECT_EQ(pickerRequests_.constFirst().startDirectory, recordingsFolder()) << "opens in the saved folder";
    EXPECT_EQ(pickerRequests_.constFirst().prompt, text(QStringLiteral("change_folder")));

    // A file is no folder, whoever runs the test: refused, the saved choice stays.
    pickerAnswers_ = {aFile};
    viewModel().chooseCustomRecordingsFolder();
    EXPECT_EQ(status_.errorMessage(), text(QStringLiteral("recordings_folder_invalid_selection")));
    EXPECT_EQ(FilePaths::customRecordingsDirectory(*userDefaults_), recordingsFolder());

    pickerAnswers_ = {chosen};
    viewModel().chooseCustomRecordingsFolder();
    // Compared in canonical form because the temporary directory may be reached through a symbolic
    // link. The choice has to arrive in three places: the saved defaults, the notes window and the
    // preferences model.
    EXPECT_EQ(FilePaths::customRecordingsDirectory(*userDefaults_), QDir(chosen).canonicalPath());
    EXPECT_EQ(notesWindow_.path, QDir(chosen).canonicalPath());
    EXPECT_EQ(preferences_.recordingsFolderPath(), QDir(chosen).canonicalPath());
    EXPECT_TRUE(preferences_.isUsingCustomRecordingsFolder());
    EXPECT_FALSE(preferences_.isFallingBackToDefaultRecordingsFolder());

    // A chosen folder that disappears: recordings fall back to the default folder.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    viewModel().refreshRecordingsFolderState();
    EXPECT_TRUE(preferences_.isFallingBackToDefaultRecordingsFolder());
    // QDir::canonicalPath() returns an empty string once the folder is gone, so this comparison
    // uses cleanPath(). The saved choice survives the fallback; only the folder in use changes.
    EXPECT_EQ(preferences_.savedCustomRecordingsFolderPath(), QDir::cleanPath(chosen));
    EXPECT_EQ(notesWindow_.path, FilePaths::defaultRecordingsDirectory());

    // Opening creates the default folder in use, then shows it.
    QDir(FilePaths::defaultRecordingsDirectory()).removeRecursively();
    viewModel().performRecoveryAction(RecoveryAction::openRecordingsFolder());
    EXPECT_TRUE(QFileInfo(FilePaths::defaultRecordingsDirectory()).isDir());
    EXPECT_EQ(openedFolders_, QStringList{FilePaths::defaultRecordingsDirectory()});
}

TEST_F(RecordingViewModelCommands, RetryDismissAndRecovery) {
    makeViewModel();
    // Starts capturing after the view model is built; the log check at the end filters by message
    // prefix.
    test::LogCapture logs;
    const RecordingSession session =
        RecordingSession::make(clock_->now(), recordingsFolder() + QStringLiteral("/a.wav"),
                               AudioQuality::compact, std::nullopt, {});
    const QUuid meeting = pendingMeetings_.createMeeting(session);
    // Clears the selection so that finding the meeting selected later shows the retry did it.
    pendingMeetings_.selectMeeting(std::nullopt);

    // The finish waits until the test lets it go, so a second retry meets a running one.
    bool release = false;
    // Replaces the handler that makeViewModel() installed, so it must be set after that call. The
    // call is recorded before the wait, which lets the test see a retry that has started but not
    // finished. The lambda refers to the local `release`, so the finish has to end before the test
    // returns.
    finalization_.finish = [&](RecordingSession given, std::optional<QUuid> pendingID,
                               LiveTranscriptionResult result) -> QCoro::Task<void> {
        finishCalls_.append({given, pendingID, result});
        while (!release) {
            co_await clock_->sleep(1.0);
        }
    };
    RecordingError failedSave;
    failedSave.message = QStringLiteral("save failed");
    // Reporting the failure does three things checked below: it shows the message, marks the
    // failure as sticky and keeps the operation for retryLastOperation().
    viewModel().pendingNoteSaveFailed(failedSave, RetryableOperation::finishRecording(session, meeting, {}));
    EXPECT_TRUE(viewModel().hasStickyTranscriptionFailure());
    EXPECT_EQ(status_.errorMessage(), QStringLiteral("save failed"));
    EXPECT_TRUE(viewModel().awaitsPendingNoteSaveRetry(meeting));

    viewModel().retryLastOperation();
    EXPECT_FALSE(status_.errorMessage()) << "the banner clears before the retry runs";
    EXPECT_FALSE(viewModel().hasStickyTranscriptionFailure());
    // The retry runs as a task, so the event loop has to spin before the finish is reached.
    ASSERT_TRUE(test::spinUntil([this] { return finishCalls_.size() == 1; }));
    EXPECT_EQ(pendingMeetings_.rows.value(meeting).state, QStringLiteral("awaitingServerNote"));
    EXPECT_EQ(pendingMeetings_.selected, meeting);
    EXPECT_EQ(viewModel().retryingPendingNoteSaveID(), meeting);

    // Stores a retryable operation again while the first finish is still held, so the refusal
    // below comes from the running retry and not from having nothing to retry.
    viewModel().pendingNoteSaveFailed(failedSave, RetryableOperation::finishRecording(session, meeting, {}));
    viewModel().retryLastOperation();
    // The condition is never true, so this spins for the full time limit and gives an unwanted
    // second finish the chance to show up.
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(finishCalls_.size(), 1) << "a second retry waits for the first";

    release = true;
    // Setting the flag is not enough: the finish sleeps on the manual clock and looks at `release`
    // again only after one second has passed there.
    clock_->advance(1.0);
    ASSERT_TRUE(test::spinUntil([this] { return !viewModel().retryingPendingNoteSaveID(); }));

    // The second failure's operation is still stored at this point; dismissing drops it together
    // with the error, so the next retry finds nothing.
    viewModel().dismissError();
    EXPECT_FALSE(viewModel().pendingRetryOperation());
    viewModel().retryLastOperation();
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(finishCalls_.size(), 1) << "dismissed, nothing is left to retry";

    int openSettings = 0;
    QObject::connect(&viewModel(), &RecordingViewModel::openSettingsRequested, [&] { ++openSettings; });
    // Four actions lead to only two opened pages: Privacy_Microphone opens the sound page and the
    // network action opens the network page. Privacy_Other opens none, and openSettings goes
    // through the signal and the notes window instead.
    viewModel().performRecoveryAction(
        RecoveryAction::openSystemPreferences(QStringLiteral("Privacy_Microphone")));
    viewModel().performRecoveryAction(RecoveryAction::openSystemPreferences(QStringLiteral("Privacy_Other")));
    viewModel().performRecoveryAction(RecoveryAction::openNetworkPreferences());
    viewModel().performRecoveryAction(RecoveryAction::openSettings());
    EXPECT_EQ(openedPages_,
              (QList<RecordingViewModel::SettingsPage>{RecordingViewModel::SettingsPage::sound,
                                                       RecordingViewModel::SettingsPage::network}));
    EXPECT_EQ(openSettings, 1);
    EXPECT_EQ(notesWindow_.settingsRequests, 1);
    // An action is logged even when it opens nothing, as Privacy_Other shows.
    EXPECT_EQ(
        logs.matching(QStringLiteral("Performing recovery action: ")),
        (QStringList{QStringLiteral("Performing recovery action: openSystemPreferences:Privacy_Microphone"),
                     QStringLiteral("Performing recovery action: openSystemPreferences:Privacy_Other"),
                     QStringLiteral("Performing recovery action: openNetworkPreferences"),
                     QStringLiteral("Performing recovery action: openSettings")}));
}

TEST_F(RecordingViewModelCommands, CompletingOnboardingStartsDetectionAndIsRemembered) {
    makeViewModel();
    EXPECT_FALSE(detection_.calls.contains(QStringLiteral("start"))) << "onboarding not completed yet";
    viewModel().completeOnboarding();
    EXPECT_TRUE(userDefaults_->boolValue(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_TRUE(status_.hasCompletedOnboarding());
    EXPECT_TRUE(status_.hasCompletedMeetingDetectionOnboarding());
    EXPECT_TRUE(presentation_.hasQueuedInitialOnboardingWindow());
    // Exactly one start: completing onboarding must not start detection twice.
    EXPECT_EQ(detection_.calls.count(QStringLiteral("start")), 1);
}

// The preferences store against the private keyring (under a service of this test's own) and a
// temporary Application Support folder.
TEST(RecordingPreferencesStoreTest, ReadsThePreferencesAndPurgesRetiredDataOnce) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests need the private session bus";
    QTemporaryDir support;
    ASSERT_TRUE(support.isValid());
    // A random service name keeps parallel or repeated runs from seeing each other's keyring
    // items.
    const KeychainStore keychain(std::make_shared<SecretServiceKeychainBackend>(),
                                 QStringLiteral("corvel-test-") + QUuid::createUuid().toString(QUuid::Id128));
    const TranscriptionProviderConfig first{QUuid::createUuid(),
                                            TranscriptionProviderType::Soniox,
                                            QStringLiteral("First"),
                                            QStringLiteral("key-1"),
                                            std::nullopt,
                                            std::nullopt};
    const TranscriptionProviderConfig second{QUuid::createUuid(),
                                             TranscriptionProviderType::Soniox,
                                             QStringLiteral("Second"),
                                             QStringLiteral("key-2"),
                                             std::nullopt,
                                             std::nullopt};
    ASSERT_TRUE(keychain.saveData(QJsonDocument(QJsonArray{first.toJson(), second.toJson()}).toJson(),
                                  KeychainStore::kTranscriptionProvidersKey));
    ASSERT_TRUE(keychain.saveData("{}", KeychainStore::kNotionSyncConfigKey));

    UserDefaults defaults;
    // The active id names the second provider, so a store that simply took the first one would
    // fail.
    defaults.setString(QStringLiteral("activeTranscriptionProviderId"),
                       second.id.toString(QUuid::WithoutBraces));
    // An id that does not parse must load as no active provider, not as an error.
    defaults.setString(QStringLiteral("activeSummaryProviderId"), QStringLiteral("not a uuid"));
    defaults.setBool(QStringLiteral("audioQuality"), true);
    // The purge matches the prefix "meetingNoteGroups.v1." with its final dot. The first two keys
    // start with it and go; "meetingNoteGroups.v1" lacks the dot and v2 differs, so both stay.
    for (const char* key : {"meetingNoteGroups.v1.", "meetingNoteGroups.v1.owner", "meetingNoteGroups.v1",
                            "meetingNoteGroups.v2.owner"}) {
        defaults.setBool(QString::fromLatin1(key), true);
    }
    // Creates an empty file and reports whether it could be opened; the QFile closes itself when
    // it leaves scope.
    auto touch = [&](const QString& name) {
        QFile f(support.filePath(name));
        return f.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(touch(QStringLiteral("notion-sync-queue.json")));
    ASSERT_TRUE(touch(QStringLiteral("transcript-finalization-queue.json")));
    // The nested folder makes the artifacts directory non-empty, so removing it has to be
    // recursive.
    ASSERT_TRUE(QDir(support.path()).mkpath(QStringLiteral("transcript-finalization-queue.artifacts/x")));

    RecordingPreferencesStore store(defaults, std::make_shared<KeychainRecordingPreferences>(keychain),
                                    [&] { return support.path(); });
    const RecordingPreferencesSnapshot snapshot = test::runSync(store.loadSnapshot());
    EXPECT_EQ(snapshot.transcriptionProviderConfigs, (QList<TranscriptionProviderConfig>{first, second}));
    EXPECT_EQ(snapshot.activeTranscriptionProviderId, second.id);
    EXPECT_TRUE(snapshot.summaryProviderConfigs.isEmpty());
    EXPECT_EQ(snapshot.activeSummaryProviderId, std::nullopt);
    EXPECT_FALSE(snapshot.hasCompletedOnboarding);
    // Loading also drops this key, which was stored above as a bool.
    EXPECT_FALSE(defaults.contains(QStringLiteral("audioQuality")));

    // The retired sync data lives in two places, the keyring and the support folder, and one call
    // has to clear both.
    test::runSync(store.purgeRetiredNotionData());
    EXPECT_FALSE(keychain.loadData(KeychainStore::kNotionSyncConfigKey));
    EXPECT_FALSE(QFile::exists(support.filePath(QStringLiteral("notion-sync-queue.json"))));

    store.purgeRetiredLocalMeetingGroups();
    EXPECT_FALSE(defaults.contains(QStringLiteral("meetingNoteGroups.v1.")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("meetingNoteGroups.v1.owner")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("meetingNoteGroups.v1")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("meetingNoteGroups.v2.owner")));

    test::runSync(store.purgePreSaaSTranscriptionQueueIfNeeded());
    // This flag is what makes the next call skip the purge.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("didPurgePreSaaSTranscriptionQueue")));
    EXPECT_FALSE(QFile::exists(support.filePath(QStringLiteral("transcript-finalization-queue.json"))));
    EXPECT_FALSE(QFile::exists(support.filePath(QStringLiteral("transcript-finalization-queue.artifacts"))));
    // Once only: a queue file that reappears is left alone.
    ASSERT_TRUE(touch(QStringLiteral("transcript-finalization-queue.json")));
    test::runSync(store.purgePreSaaSTranscriptionQueueIfNeeded());
    EXPECT_TRUE(QFile::exists(support.filePath(QStringLiteral("transcript-finalization-queue.json"))));

    // The private keyring outlives this test, so the item saved above is removed by hand.
    keychain.deleteItem(KeychainStore::kTranscriptionProvidersKey);
}

TEST(RecordingPreferencesStoreTest, WithoutASupportFolderThePurgeIsStillMarkedDone) {
    UserDefaults defaults;
    // Without keychain preferences and with a folder lookup that throws, the store must still
    // finish the purge, set the flag and load a snapshot equal to a default-built one.
    RecordingPreferencesStore store(defaults, nullptr, []() -> QString { throw FilePaths::FileError(); });
    test::runSync(store.purgePreSaaSTranscriptionQueueIfNeeded());
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("didPurgePreSaaSTranscriptionQueue")));
    const RecordingPreferencesSnapshot snapshot = test::runSync(store.loadSnapshot());
    EXPECT_EQ(snapshot, RecordingPreferencesSnapshot{});
}

TEST_F(RecordingViewModelCommands, ItsOwnAssistantFailsSignedOutWithoutReachingTheService) {
    // The default configuration aims at the stand-in, so a request that went out would show there.
    // The sound-server checks on the manager's worker read the environment too: none runs while it
    // changes.
    const QByteArray previousBase = qgetenv("CORVEL_API_BASE_URL");
    letPermissionChecksAnswer();
    qputenv("CORVEL_API_BASE_URL", service_->baseURL().toString().toUtf8());
    makeViewModel();
    letPermissionChecksAnswer();
    // qgetenv() gives an empty array both for an unset variable and for one set to nothing, so
    // either case ends up unset.
    if (previousBase.isEmpty()) {
        qunsetenv("CORVEL_API_BASE_URL");
    } else {
        qputenv("CORVEL_API_BASE_URL", previousBase);
    }
    EXPECT_EQ(viewModel().nuvraContextRepository().snapshotCacheLimit(), 12);
    EXPECT_EQ(viewModel().nuvraContextRepository().debounce(), 0.35);

    NuvraRequest request;
    request.id = QUuid::createUuid();
    request.kind = NuvraRequestKind::question(QStringLiteral("What was decided?"));
    request.clientID = QUuid::createUuid();
    // The test never signs in, so the request has no session. The stream must outlive drain(),
    // which holds it only by reference.
    const std::unique_ptr<NuvraEventStream> stream = viewModel().nuvraService().stream(request);
    // Reads events until the stream ends and returns the service error that broke it off, or
    // nullopt after a normal end. Exceptions of other types pass through and fail the test.
    const auto drain = [](const NuvraEventStream& events) -> QCoro::Task<std::optional<NuvraServiceError>> {
        try {
            while (co_await events.next()) {
            }
        } catch (const NuvraServiceError& error) {
            co_return error;
        }
        co_return std::nullopt;
    };
    EXPECT_EQ(test::runSync(drain(*stream)), NuvraServiceError::invalidResponse());
    // The error alone could also come from a bad reply; the empty request list shows that nothing
    // was sent.
    EXPECT_TRUE(service_->requestsTo("POST", QStringLiteral("/v1/notes/preassistant")).isEmpty());
}

} // namespace
} // namespace corvel
