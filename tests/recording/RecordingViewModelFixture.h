#pragma once

#include "account/AccountModelFixture.h"
#include "assistant/NuvraContextRepository.h"
#include "audio/CaptureTapRegistry.h"
#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "audio/RecordingSourceMuteModel.h"
#include "foundation/FilePaths.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "notices/SystemNotificationController.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "platform/PowerEvents.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingPreferencesStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "recording/RecordingViewModel.h"
#include "recording/RecordingViewModelFakes.h"
#include "recording/RecordingsFolderCoordinator.h"
#include "recording/ScriptedRecorder.h"
#include "standin/StandInData.h"
#include "standin/StandInRealtimeRoute.h"
#include "support/FakeNotificationServer.h"
#include "support/LogCapture.h"
#include "support/PrivatePulseServer.h"
#include "support/ScriptedRecordingFinalization.h"
#include "support/SharedTelemetryOverride.h"
#include "transcription/CorvelRealtimeTranscriptionProvider.h"
#include "transcription/LiveTranscriptionController.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionSettingsModel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

namespace corvel::test {

// The realtime provider of the service, aimed at the stand-in's realtime route, with the signed-in
// session's token.
class StandInRealtimeProviders final : public RealtimeTranscriptionProviderResolving {
public:
    // `beforeToken` runs before each token is handed out; a test holds the live start there.
    StandInRealtimeProviders(const QUrl& url, SessionCoordinator& coordinator, const AsyncClock& clock,
                             std::function<QCoro::Task<void>()> beforeToken) {
        CorvelRealtimeSession::Options options;
        options.clock = &clock;
        options.localizer = [](const QString& key) { return key; };
        const RealtimeTokenProvider token = [&coordinator, beforeToken]() -> QCoro::Task<QString> {
            co_await beforeToken();
            co_return co_await coordinator.validAccessToken();
        };
        provider_ = std::make_shared<CorvelRealtimeTranscriptionProvider>(url, token, options);
    }
    std::shared_ptr<RealtimeTranscriptionProvider> resolveProvider() const override { return provider_; }

private:
    std::shared_ptr<CorvelRealtimeTranscriptionProvider> provider_;
};

// The recording view model over a signed-in account on the stand-in service, its realtime route,
// scripted recorders (or the app's recorder on the test PulseAudio), a manual clock, a temporary
// recordings folder and marker folder, and fakes of the libraries above recording.
class RecordingViewModelFixture : public AccountModelFixture {
protected:
    void SetUp() override {
        AccountModelFixture::SetUp();
        ASSERT_TRUE(folder_.isValid());
        clock_->advance(100.0); // uptime as on a running machine
        ASSERT_TRUE(QDir().mkpath(recordingsFolder()));
        FilePaths::setCustomRecordingsDirectory(recordingsFolder(), *userDefaults_);
        notesWindow_.path = recordingsFolder();
        route_ = std::make_unique<standin::StandInRealtimeRoute>(*service_);
        route_->answerFinish = true;
    }

    void TearDown() override {
        viewModel_.reset();
        if (ownSoundServer_) {
            letPermissionChecksAnswer();
            ownSoundServer_.reset();
        }
        notificationController_.reset();
        notificationCenter_.reset();
        notificationServer_.reset();
        AccountModelFixture::TearDown();
    }

    // System notifications on a fake notification server of the private session bus; call before
    // makeViewModel().
    void startNotifications() {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests need the private session bus";
        notificationServer_ = std::make_unique<FakeNotificationServer>(
            QStringLiteral("fake-notify-") + QUuid::createUuid().toString(QUuid::Id128));
        ASSERT_TRUE(notificationServer_->start());
        notificationCenter_ = std::make_unique<FreedesktopNotificationCenter>(
            QDBusConnection::sessionBus(), QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
        notificationCenter_->setApplicationActiveProvider([] { return false; });
        notificationController_ =
            std::make_unique<SystemNotificationController>(*notificationCenter_, *userDefaults_);
        notificationController_->setSettingsOpener([] {});
        notificationController_->start();
        ASSERT_TRUE(spinUntil([this] {
            return notificationController_->authorizationState() ==
                   SystemNotificationAuthorizationState::authorized;
        }));
        notifications_ = notificationController_.get();
    }

    // Lets every sound-server check asked for so far answer (the manager's checks run one after
    // another on its worker). A test that then stops its sound server knows no check is shaking hands
    // with it as it goes: libpulse 16 spins for good in pa_pstream_unlink when the server dies while
    // the shared-memory channel it just offered is still pending.
    void letPermissionChecksAnswer() { runSync(permissionManager_.checkMicrophoneAccess()); }

    // A sound server of the test's own, in place of the shared one until the test ends. The
    // manager's checks read the process environment, which the server changes (PULSE_SERVER) as it
    // comes and goes, and glibc's getenv is no match for a setenv on another thread: the checks asked
    // for so far answer before each change.
    PrivatePulseServer& ownSoundServer() {
        letPermissionChecksAnswer();
        ownSoundServer_ = std::make_unique<PrivatePulseServer>();
        return *ownSoundServer_;
    }

    int notificationCount() const {
        return notificationServer_ ? static_cast<int>(notificationServer_->notifyCalls.size()) : 0;
    }

    // Set in a child process that records into its parent's folders.
    static constexpr char kWorkFolderVariable[] = "CORVEL_VIEW_MODEL_TEST_FOLDER";

    QString recordingsFolder() const { return workFolder_ + QStringLiteral("/Recordings"); }
    QString markerFolder() const { return workFolder_ + QStringLiteral("/ActiveRecordings"); }

    // Signs the demo user in with the given entitlement (the stand-in's default when none).
    void signIn(std::optional<QJsonObject> entitlement = std::nullopt) {
        if (entitlement) {
            setServiceEntitlement(*entitlement);
        }
        seedStoredSession(3600);
        runSync(model().start());
        ASSERT_EQ(model().status().kind(), AccountModel::Status::Kind::signedIn);
    }

    // The stand-in's entitlement with a monthly allowance only.
    static QJsonObject monthlyEntitlement(qint64 limit, qint64 used, bool realtime = true) {
        QJsonObject entitlement = standin::StandInData::defaultEntitlement();
        QJsonObject limits = entitlement.value(QStringLiteral("limits")).toObject();
        limits.insert(QStringLiteral("transcription_seconds"), limit);
        limits.remove(QStringLiteral("transcription_seconds_per_day"));
        limits.insert(QStringLiteral("realtime_enabled"), realtime);
        QJsonObject usage = entitlement.value(QStringLiteral("usage")).toObject();
        usage.insert(QStringLiteral("transcription_seconds"), used);
        usage.remove(QStringLiteral("transcription_seconds_today"));
        entitlement.insert(QStringLiteral("limits"), limits);
        entitlement.insert(QStringLiteral("usage"), usage);
        entitlement.remove(QStringLiteral("day_end"));
        return entitlement;
    }

    RecordingViewModel& makeViewModel(RecordingController::RecorderFactory recorders = {}) {
        if (!recorders) {
            recorders = ScriptedRecorder::factory(script_, *clock_);
        }
        providers_ = std::make_unique<StandInRealtimeProviders>(route_->realtimeURL(), coordinator(), *clock_,
                                                                [this]() -> QCoro::Task<void> {
                                                                    ++tokenRequests_;
                                                                    if (holdToken_) {
                                                                        holdToken_ = false;
                                                                        co_await clock_->sleep(1.0);
                                                                    }
                                                                });
        RecordingViewModel::Dependencies dependencies;
        dependencies.recordingStatusModel = &status_;
        dependencies.recordingLevelsModel = &levels_;
        dependencies.recordingTimerModel = &timer_;
        dependencies.recordingTranscriptModel = &transcript_;
        dependencies.recordingSourceMuteModel = &mute_;
        dependencies.permissionStatusModel = &permissionStatus_;
        dependencies.appPreferencesModel = &preferences_;
        dependencies.transcriptionSettingsModel = &transcriptionSettings_;
        dependencies.meetingNotesWindowModel = &notesWindow_;
        dependencies.pendingMeetingsModel = &pendingMeetings_;
        dependencies.appPresentationModel = &presentation_;
        dependencies.permissionManager = &permissionManager_;
        dependencies.preferencesStore = &preferencesStore_;
        dependencies.recordingsFolderCoordinator = &folderCoordinator_;
        dependencies.clock = clock_.get();
        dependencies.userDefaults = userDefaults_.get();
        dependencies.accountModel = &model();
        dependencies.meetingDetectionController = &detection_;
        dependencies.makeRecorder = std::move(recorders);
        dependencies.realtimeTranscriptionProviders = providers_.get();
        // A loaded machine must not trip the live watchdogs; they have tests of their own.
        dependencies.liveTranscriptionLimits.liveSendIdleTimeout = 1e6;
        dependencies.liveTranscriptionLimits.stopDrainIdleTimeout = 1e6;
        dependencies.activeRecordingMarkerStore = &markerStore_;
        dependencies.systemNotificationController = notifications_;
        dependencies.announcer = &announcer_;
        dependencies.powerEvents = powerEvents_ ? powerEvents_ : &plainPowerEvents_;
        dependencies.microphoneAccess = [this]() -> QCoro::Task<bool> {
            ++microphoneChecks_;
            if (holdMicrophoneCheck_) {
                co_await clock_->sleep(1.0);
            }
            co_return microphoneGranted_;
        };
        dependencies.settingsPageOpener = [this](RecordingViewModel::SettingsPage page) {
            openedPages_.append(page);
        };
        if (customizeDependencies_) {
            customizeDependencies_(dependencies);
        }
        viewModel_ = std::make_unique<RecordingViewModel>(std::move(dependencies));
        finalization_.finish = [this](RecordingSession session, std::optional<QUuid> pendingID,
                                      LiveTranscriptionResult result) -> QCoro::Task<void> {
            finishCalls_.append({std::move(session), pendingID, std::move(result)});
            co_return;
        };
        finalization_.reconcile = [this]() -> QCoro::Task<void> {
            ++reconciles_;
            co_return;
        };
        viewModel_->attachFinalization(&finalization_);
        // The system-audio grant as the probe reports it once the sound server answered.
        permissionStatus_.setHasAudioCapturePermission(true);
        return *viewModel_;
    }

    RecordingViewModel& viewModel() { return *viewModel_; }

    // What the assistant's context holds of a meeting once its queued work has run.
    std::optional<NuvraContextIndex::State> contextOf(const QUuid& meetingID) const {
        return runSync(viewModel_->nuvraContextRepository().indexState(meetingID));
    }

    // Starts and waits for the whole start.
    bool start() { return runSync(viewModel_->startNewRecording(), 60000); }

    // Lets `seconds` of recording pass on the manual clock, the recorder reporting levels every 20 ms
    // and, when `withChunks`, handing the live sink silent 20 ms chunks.
    void record(double seconds, bool withChunks = false) {
        const int steps = static_cast<int>(std::llround(seconds / 0.02));
        const QByteArray chunk(960, '\0');
        for (int i = 0; i < steps; ++i) {
            clock_->advance(0.02);
            if (script_->levels) {
                script_->levels(0.2F, 0.1F);
            }
            if (withChunks && script_->chunks) {
                script_->chunks(QByteArrayView(chunk));
            }
            pump();
        }
    }

    static void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Runs a stop to its end, advancing the clock meanwhile so paced live work can finish.
    void stop() {
        const auto outcome = startTask(viewModel_->stopRecording());
        ASSERT_TRUE(spinUntil(
            [&] {
                clock_->advance(0.05);
                return outcome->done();
            },
            60000));
    }

    QStringList stopNoticeKeys() const {
        return status_.stopNotice() ? QStringList{status_.stopNotice()->messageKey()} : QStringList{};
    }

    QTemporaryDir folder_;
    QString workFolder_ = qEnvironmentVariableIsSet(kWorkFolderVariable)
                              ? qEnvironmentVariable(kWorkFolderVariable)
                              : folder_.path();
    SharedTelemetryOverride telemetry_;
    std::shared_ptr<RecorderScript> script_ = std::make_shared<RecorderScript>();
    RecordingStatusModel status_{notices_, *userDefaults_, *clock_};
    RecordingLevelsModel levels_{0.0F, 0.0F};
    RecordingTimerModel timer_;
    RecordingTranscriptModel transcript_;
    RecordingSourceMuteModel mute_{false, false};
    PermissionStatusModel permissionStatus_{false, false, false};
    AppPreferencesModel preferences_{*userDefaults_, {}, RecordingsFolderState{}};
    TranscriptionSettingsModel transcriptionSettings_{*userDefaults_,
                                                      {TranscriptionProviderConfig::managedCorvel()},
                                                      TranscriptionProviderConfig::managedCorvel().id,
                                                      {},
                                                      std::nullopt,
                                                      std::nullopt};
    FakeNotesWindow notesWindow_;
    FakePendingMeetings pendingMeetings_;
    AppPresentationModel presentation_;
    std::shared_ptr<CaptureTapRegistry> taps_ = std::make_shared<CaptureTapRegistry>();
    std::unique_ptr<PrivatePulseServer> ownSoundServer_; // outlives the manager's worker
    PermissionManager permissionManager_{taps_};
    RecordingPreferencesStore preferencesStore_{*userDefaults_, nullptr};
    QStringList pickerAnswers_;
    QList<RecordingsFolderCoordinator::PickerRequest> pickerRequests_;
    QStringList openedFolders_;
    RecordingsFolderCoordinator folderCoordinator_{
        *userDefaults_,
        [this](const RecordingsFolderCoordinator::PickerRequest& request) -> std::optional<QString> {
            pickerRequests_.append(request);
            if (pickerAnswers_.isEmpty()) {
                return std::nullopt;
            }
            return pickerAnswers_.takeFirst();
        },
        [this](const QString& directory) { openedFolders_.append(directory); }};
    ActiveRecordingMarkerStore markerStore_{workFolder_ + QStringLiteral("/ActiveRecordings")};
    FakeMeetingDetection detection_;
    FakeAnnouncer announcer_;
    PowerEvents plainPowerEvents_;
    PowerEvents* powerEvents_ = nullptr;
    SystemNotificationController* notifications_ = nullptr;
    std::unique_ptr<FakeNotificationServer> notificationServer_;
    std::unique_ptr<FreedesktopNotificationCenter> notificationCenter_;
    std::unique_ptr<SystemNotificationController> notificationController_;
    std::unique_ptr<standin::StandInRealtimeRoute> route_;
    std::unique_ptr<StandInRealtimeProviders> providers_;
    bool microphoneGranted_ = true;
    bool holdMicrophoneCheck_ = false;
    bool holdToken_ = false;
    int tokenRequests_ = 0;
    int microphoneChecks_ = 0;
    QList<RecordingViewModel::SettingsPage> openedPages_;
    QList<FinishCall> finishCalls_;
    int reconciles_ = 0;
    test::ScriptedRecordingFinalization finalization_;
    // Runs on the dependencies just before the view model is built (lookups, other collaborators).
    std::function<void(RecordingViewModel::Dependencies&)> customizeDependencies_;
    std::unique_ptr<RecordingViewModel> viewModel_;
};

} // namespace corvel::test
