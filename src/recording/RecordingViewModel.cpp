/*
 * Connects the recorder, live transcription, permissions, account, meeting detection and power
 * events to the models the app displays, and keeps the retry state of failed operations. The
 * constructor checks its dependencies, builds fallbacks for several absent ones, wires
 * observations and callbacks, and queues a reconcile of pending recordings. After that a source
 * signals, an observation rereads the value, and a handler writes it to a model. Failures end in
 * status_, paired with pendingRetryOperation_ where a retry is possible. Launched coroutines hold
 * a QPointer, because the view model can be destroyed while they wait.
 */
#include "recording/RecordingViewModel.h"

#include "account/AccountModel.h"
#include "api/APIError.h"
#include "api/LiveCorvelAPIClient.h"
#include "assistant/MiddlewareNuvraService.h"
#include "assistant/NuvraContextRepository.h"
#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/FilePaths.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "platform/DesktopSettingsOpener.h"
#include "platform/PowerEvents.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/Announcer.h"
#include "recording/LiveTranscriptionAdmission.h"
#include "recording/MeetingDetectionAccountPolicy.h"
#include "recording/MeetingDetectionControlling.h"
#include "recording/NotesWindowRequesting.h"
#include "recording/PendingMeetingsTracking.h"
#include "recording/RecordingPreferencesStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "recording/RecordingsFolderCoordinator.h"
#include "recording/ValueObservation.h"
#include "recording/WavAudioDuration.h"
#include "transcription/LiveTranscriptionController.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionSettingsModel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>

#include <cmath>
#include <stdexcept>

namespace corvel {
namespace {

// Turns a missing mandatory dependency into std::invalid_argument during member initialisation,
// before a null pointer could become a reference. Optional dependencies do not pass through here
// and may stay null.
template <typename T>
T& required(T* pointer, const char* name) {
    if (pointer == nullptr) {
        throw std::invalid_argument(std::string("RecordingViewModel needs ") + name);
    }
    return *pointer;
}

Logger lifecycleLog() {
    return AppLogger::lifecycle();
}

// Whole seconds of a recorder duration, never negative.
double wholeSeconds(double duration) {
    // Negated so that NaN, for which the comparison is false, counts as 0 instead of passing
    // through trunc.
    if (!(duration > 0)) {
        return 0;
    }
    return std::trunc(duration);
}

} // namespace

// What passes through required() is kept by reference and has to outlive this object. The account,
// detection, notifications, announcer and power events are optional, so code that uses them tests
// for null first.
RecordingViewModel::RecordingViewModel(Dependencies dependencies, QObject* parent)
    : RecordingFinalizationHost(parent)
    , status_(required(dependencies.recordingStatusModel, "a status model"))
    , levels_(required(dependencies.recordingLevelsModel, "a levels model"))
    , timer_(required(dependencies.recordingTimerModel, "a timer model"))
    , transcript_(required(dependencies.recordingTranscriptModel, "a transcript model"))
    , mute_(required(dependencies.recordingSourceMuteModel, "a mute model"))
    , permissionStatus_(required(dependencies.permissionStatusModel, "a permission status model"))
    , preferences_(required(dependencies.appPreferencesModel, "a preferences model"))
    , transcriptionSettings_(required(dependencies.transcriptionSettingsModel, "transcription settings"))
    , notesWindow_(required(dependencies.meetingNotesWindowModel, "the notes window model"))
    , pendingMeetings_(required(dependencies.pendingMeetingsModel, "the pending meetings"))
    , presentation_(required(dependencies.appPresentationModel, "a presentation model"))
    , permissionManager_(required(dependencies.permissionManager, "a permission manager"))
    , preferencesStore_(required(dependencies.preferencesStore, "a preferences store"))
    , folderCoordinator_(required(dependencies.recordingsFolderCoordinator, "a folder coordinator"))
    , clock_(required(dependencies.clock, "a clock"))
    , defaults_(required(dependencies.userDefaults, "the user defaults"))
    , account_(dependencies.accountModel)
    , provisionalSummarizer_(std::move(dependencies.provisionalSummarizer))
    , scheduledMeetingProvider_(std::move(dependencies.scheduledMeetingProvider))
    , detection_(dependencies.meetingDetectionController)
    , notifications_(dependencies.systemNotificationController)
    , announcer_(dependencies.announcer)
    , powerEvents_(dependencies.powerEvents)
    , microphoneAccess_(std::move(dependencies.microphoneAccess))
    , settingsPageOpener_(std::move(dependencies.settingsPageOpener))
    , worker_(std::make_shared<SerialWorker>(QStringLiteral("recording-view-model")))
    , audioDuration_(std::move(dependencies.audioDuration))
    , recordingController_(dependencies.recordingController)
    , markerStore_(dependencies.activeRecordingMarkerStore)
    , nuvraService_(dependencies.nuvraService)
    , nuvraContextRepository_(dependencies.nuvraContextRepository) {
    // A supplied controller wins, and makeRecorder is then not used. Otherwise one is built from
    // that factory, or from the default factory with a fresh tap registry. The owned pointer keeps
    // it alive, while recordingController_ is the access path in both cases.
    if (recordingController_ == nullptr) {
        RecordingController::RecorderFactory factory = std::move(dependencies.makeRecorder);
        if (!factory) {
            factory =
                RecordingController::defaultRecorderFactory(std::make_shared<CaptureTapRegistry>(), clock_);
        }
        ownedRecordingController_ =
            std::make_unique<RecordingController>(defaults_, clock_, std::move(factory));
        recordingController_ = ownedRecordingController_.get();
    }
    const RealtimeTranscriptionProviderResolving* providers = dependencies.realtimeTranscriptionProviders;
    // The fallback registry goes into a member, because the controller below receives it by
    // reference and the local pointer would not keep it alive past the constructor.
    if (providers == nullptr) {
        ownedProviders_ = std::make_unique<RealtimeTranscriptionProviderRegistry>(
            RealtimeTranscriptionProviderRegistry::unauthenticated());
        providers = ownedProviders_.get();
    }
    liveTranscription_ = std::make_unique<LiveTranscriptionController>(
        transcript_, *providers, clock_, defaults_, dependencies.liveTranscriptionLimits);
    if (markerStore_ == nullptr) {
        ownedMarkerStore_ = std::make_unique<ActiveRecordingMarkerStore>();
        markerStore_ = ownedMarkerStore_.get();
    }
    if (nuvraService_ == nullptr) {
        // Without the app's service there is no session to ask for a token: every request fails as
        // signed out instead of reaching the service without one.
        MiddlewareNuvraService::TokenProvider refuse = []() -> QCoro::Task<QString> {
            // The throw ends the call. The co_return after it is not reached, but it makes the
            // lambda a coroutine, so the exception goes to whoever awaits the token.
            throw APIError::notAuthenticated();
            co_return QString();
        };
        // A child of the view model: QObject deletes it in the base destructor, after the members,
        // so it outlives the owned service whose client uses it.
        auto* const network = new QNetworkAccessManager(this);
        ownedNuvraService_ = std::make_unique<MiddlewareNuvraService>(
            std::make_shared<LiveCorvelAPIClient>(std::nullopt, network), std::move(refuse), &defaults_);
        nuvraService_ = ownedNuvraService_.get();
    }
    if (nuvraContextRepository_ == nullptr) {
        ownedNuvraContextRepository_ =
            std::make_unique<NuvraContextRepository>(kContextSnapshotCacheLimit, kContextDebounce, clock_);
        nuvraContextRepository_ = ownedNuvraContextRepository_.get();
    }
    if (!microphoneAccess_) {
        // The pointer is read a second time after the wait, because the permission manager may be
        // destroyed while the check is pending. A vanished manager counts as no access.
        microphoneAccess_ = [manager = QPointer(&permissionManager_)]() -> QCoro::Task<bool> {
            if (PermissionManager* const checking = manager.get()) {
                co_await checking->checkMicrophoneAccess();
            }
            const PermissionManager* const checked = manager.get();
            co_return checked != nullptr && checked->hasMicrophonePermission();
        };
    }
    // The fallback knows two destinations: sound opens the sound settings, and whatever else is
    // passed opens the network settings.
    if (!settingsPageOpener_) {
        settingsPageOpener_ = [](SettingsPage page) {
            if (page == SettingsPage::sound) {
                DesktopSettingsOpener::openSoundSettings();
            } else {
                DesktopSettingsOpener::openNetworkSettings();
            }
        };
    }
    if (!audioDuration_) {
        // The path is a by-value parameter and so lives in the coroutine frame; the inner lambda
        // copies it again for the worker, which does the file read while the caller awaits the
        // result.
        audioDuration_ = [worker = worker_](QString path) -> QCoro::Task<double> {
            auto read = [path] { return WavAudioDuration::seconds(path); };
            co_return co_await worker->run(std::move(read));
        };
    }

    // The order of these steps matters. The permission model is first filled with what the manager
    // already knows, then the observations are attached, and only then is a refresh requested, so
    // that changes found by the refresh reach the model through them.
    syncPermissionStatusFromManager();
    ensureActiveProviderSelections();
    setupObservations();
    permissionManager_.refreshPermissions();
    // Detection starts here only when its onboarding is already done; otherwise
    // completeOnboarding() starts it.
    if (detection_ != nullptr && status_.hasCompletedMeetingDetectionOnboarding()) {
        detection_->start();
    }
    installCallbacks();
    // Queued rather than run in place: finalization_ is read when the queued turn arrives, so a
    // finalisation attached after this constructor returns is still used. The check of self covers
    // a view model that is gone by then.
    const QPointer self(this);
    launchLater([self]() -> QCoro::Task<void> {
        if (RecordingViewModel* const vm = self.get()) {
            co_await vm->reconcilePendingRecordings();
        }
    });
}

// Cuts the incoming paths before the members go: the timed tasks are cancelled, the detection
// handler is replaced by an empty one, and the signals of live transcription and the account are
// disconnected. Qt would drop these connections by itself only in the base destructor, too late
// for a signal raised while the members are being destroyed.
RecordingViewModel::~RecordingViewModel() {
    maximumRecordingDurationTask_.cancel();
    transientNoticeTask_.cancel();
    silenceWarningTask_.cancel();
    // The members torn down after this body, and the account that outlives us, call in no more.
    disconnect(liveTranscription_.get(), nullptr, this, nullptr);
    if (detection_ != nullptr) {
        detection_->setOnUnansweredMeetingEnded({});
    }
    if (AccountModel* const account = account_.get()) {
        disconnect(account, nullptr, this, nullptr);
    }
}

void RecordingViewModel::launch(std::function<QCoro::Task<void>()> body) {
    // The handle may go: the running task keeps its own state and body alive until it ends.
    TaskHandle<void>::start([body = std::move(body)](CancellationToken) { return body(); });
}

// The application object is the receiver, so the body runs in a later turn of its event loop and
// is not dropped when the view model dies. Bodies passed here must therefore check a QPointer
// before they touch members.
void RecordingViewModel::launchLater(std::function<QCoro::Task<void>()> body) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [body = std::move(body)]() mutable { launch(std::move(body)); },
        Qt::QueuedConnection);
}

QString RecordingViewModel::localized(const QString& key) const {
    return LocalizationSupport::localizedString(key, defaults_);
}

void RecordingViewModel::announce(const QString& text) const {
    if (announcer_ != nullptr) {
        announcer_->announce(text);
    }
}

// Without an account model recording is allowed, so the view model also works when none is
// supplied; with one, the account's own answer is passed on unchanged.
RecordingAuthorization RecordingViewModel::currentAuthorization() const {
    const AccountModel* const account = account_.get();
    return account != nullptr ? account->recordingAuthorization()
                              : RecordingAuthorization::allowed(std::nullopt);
}

bool RecordingViewModel::canRecord() const {
    // System audio on Linux is the output monitor of the sound server: one capture kind, whose grant
    // the permission manager reports as the audio-capture permission.
    return permissionStatus_.hasAudioCapturePermission();
}

// Only an allowed authorization whose entitlement says exactly "high" gives high quality. A
// refusal, a missing entitlement, an absent value or an unknown one such as "ultra" falls back to
// compact.
AudioQuality RecordingViewModel::audioQuality() const {
    const RecordingAuthorization authorization = currentAuthorization();
    if (!authorization.isAllowed() || !authorization.entitlement()) {
        return AudioQuality::compact;
    }
    const std::optional<QString>& granted = authorization.entitlement()->limits.audioQuality;
    return granted && *granted == QLatin1String("high") ? AudioQuality::high : AudioQuality::compact;
}

// Judged against the injected clock at the moment of the call, so the answer holds for that
// instant and is not meant to be stored.
bool RecordingViewModel::shouldStartLiveTranscription() const {
    return LiveTranscriptionAdmission::admits(currentAuthorization(), clock_.now());
}

std::optional<TransientNotice> RecordingViewModel::transientNotice() const {
    return status_.transientNotice();
}

void RecordingViewModel::setTransientNotice(std::optional<TransientNotice> notice) {
    status_.setTransientNotice(std::move(notice));
}

// The id is present only while the account is signed in and carries a user. The owner observation
// in setupObservations() watches this value, so a sign-in, a sign-out or a switch of user leads to
// a reconcile there.
std::optional<QString> RecordingViewModel::recordingOwnerID() const {
    const AccountModel* const account = account_.get();
    if (account == nullptr) {
        return std::nullopt;
    }
    const AccountModel::Status& status = account->status();
    if (status.kind() != AccountModel::Status::Kind::signedIn || !status.user()) {
        return std::nullopt;
    }
    return status.user()->id;
}

void RecordingViewModel::syncPermissionStatusFromManager() {
    permissionStatus_.setHasMicrophonePermission(permissionManager_.hasMicrophonePermission());
    permissionStatus_.setHasScreenRecordingPermission(permissionManager_.screenRecordingPermissionGranted());
    permissionStatus_.setHasAudioCapturePermission(permissionManager_.hasAudioCapturePermission());
}

// Repairs a selection that names no configured provider, separately for transcription and for
// summaries. With configs a and c, a stored b becomes a and a stored c stays; with an empty list
// the selection becomes absent. A valid choice is not written again.
void RecordingViewModel::ensureActiveProviderSelections() {
    const auto transcriptionID = transcriptionSettings_.activeTranscriptionProviderId();
    const auto& transcriptionConfigs = transcriptionSettings_.transcriptionProviderConfigs();
    const bool transcriptionValid =
        transcriptionID && std::any_of(transcriptionConfigs.begin(), transcriptionConfigs.end(),
                                       [&](const auto& config) { return config.id == *transcriptionID; });
    if (!transcriptionValid) {
        transcriptionSettings_.setActiveTranscriptionProviderId(
            transcriptionConfigs.isEmpty() ? std::nullopt
                                           : std::optional(transcriptionConfigs.constFirst().id));
    }
    const auto summaryID = transcriptionSettings_.activeSummaryProviderId();
    const auto& summaryConfigs = transcriptionSettings_.summaryProviderConfigs();
    const bool summaryValid =
        summaryID && std::any_of(summaryConfigs.begin(), summaryConfigs.end(),
                                 [&](const auto& config) { return config.id == *summaryID; });
    if (!summaryValid) {
        transcriptionSettings_.setActiveSummaryProviderId(
            summaryConfigs.isEmpty() ? std::nullopt : std::optional(summaryConfigs.constFirst().id));
    }
}

// The detection controller holds a plain function instead of a Qt connection, so nothing removes
// it automatically and it needs the QPointer guard. The connections with this as their context are
// dropped by Qt when the view model goes.
void RecordingViewModel::installCallbacks() {
    const QPointer self(this);
    connect(liveTranscription_.get(), &LiveTranscriptionController::terminalFailure, this,
            [this] { handleLiveTranscriptionTerminalFailure(clock_.now()); });
    if (detection_ != nullptr) {
        detection_->setOnUnansweredMeetingEnded([self](const MeetingDetectionApp& app, double waited) {
            if (RecordingViewModel* const vm = self.get()) {
                vm->stopForUnansweredMeetingEnded(app, waited);
            }
        });
    }
    if (AccountModel* const account = account_.get()) {
        connect(account, &AccountModel::sessionEndedRemotely, this,
                &RecordingViewModel::announceRemoteSignOut);
        connect(account, &AccountModel::recordingAllowanceRestored, this,
                &RecordingViewModel::announceAllowanceRestored);
    }
}

// Builds the value observations from a reader, a handler and the signals that make the reader run
// again. Signals are attached with follow() before keep() starts the observation; keep() also
// stores the shared pointer, without which the observation would end with this method's local
// variables.
void RecordingViewModel::setupObservations() {
    auto keep = [this](auto observation) {
        observation->start();
        observations_.push_back(observation);
    };
    RecordingController* recorder = recordingController_;

    // Both levels go through one update call, so each handler passes the other channel's current
    // value from the snapshot. With sound at 0.4 and microphone at 0.1, a new sound level of 0.6
    // gives update(0.6, 0.1); a fixed value in the second place would wipe the microphone level.
    auto soundLevel = std::make_shared<ValueObservation<float>>(
        [recorder] { return recorder->soundWaveLevel(); },
        [this](const float& level) { levels_.update(level, levels_.snapshot().micWaveLevel); },
        ValueObservation<float>::Options{});
    soundLevel->follow(recorder, &RecordingController::soundWaveLevelChanged, this);
    keep(soundLevel);

    auto micLevel = std::make_shared<ValueObservation<float>>(
        [recorder] { return recorder->micWaveLevel(); },
        [this](const float& level) { levels_.update(levels_.snapshot().soundWaveLevel, level); },
        ValueObservation<float>::Options{});
    micLevel->follow(recorder, &RecordingController::micWaveLevelChanged, this);
    keep(micLevel);

    // The reader truncates first, so 12.1 and 12.9 are the same value to the observation even
    // though the recorder reports far more often.
    auto duration = std::make_shared<ValueObservation<double>>(
        [recorder] { return wholeSeconds(recorder->recordingDuration()); },
        [this](const double& seconds) {
            // The timer goes first, so the duration handler and whatever it triggers already find
            // the new second there.
            timer_.update(seconds);
            handleRecordingDurationUpdate(seconds);
        },
        ValueObservation<double>::Options{true, false});
    duration->follow(recorder, &RecordingController::recordingDurationChanged, this);
    keep(duration);

    // A problem is an event and not a current value that could be reread, so it gets a plain
    // connection, and two equal reports in a row both arrive.
    connect(recorder, &RecordingController::captureProblemReported, this,
            &RecordingViewModel::handleCaptureProblem);

    // The next three observations carry later changes of the grants into the permission model, one
    // grant each, following the initial copy made by syncPermissionStatusFromManager().
    PermissionManager* manager = &permissionManager_;
    auto screen = std::make_shared<ValueObservation<bool>>(
        [manager] { return manager->screenRecordingPermissionGranted(); },
        [this](const bool& value) { permissionStatus_.setHasScreenRecordingPermission(value); },
        ValueObservation<bool>::Options{});
    screen->follow(manager, &PermissionManager::screenRecordingPermissionGrantedChanged, this);
    keep(screen);
    auto microphone = std::make_shared<ValueObservation<bool>>(
        [manager] { return manager->hasMicrophonePermission(); },
        [this](const bool& value) { permissionStatus_.setHasMicrophonePermission(value); },
        ValueObservation<bool>::Options{});
    microphone->follow(manager, &PermissionManager::hasMicrophonePermissionChanged, this);
    keep(microphone);
    auto capture = std::make_shared<ValueObservation<bool>>(
        [manager] { return manager->hasAudioCapturePermission(); },
        [this](const bool& value) { permissionStatus_.setHasAudioCapturePermission(value); },
        ValueObservation<bool>::Options{});
    capture->follow(manager, &PermissionManager::hasAudioCapturePermissionChanged, this);
    keep(capture);

    RecordingTranscriptModel* transcript = &transcript_;
    auto output = std::make_shared<ValueObservation<std::optional<TranscriptionOutput>>>(
        [transcript] { return transcript->output(); },
        [this](const std::optional<TranscriptionOutput>& value) { handleLiveOutput(value); },
        ValueObservation<std::optional<TranscriptionOutput>>::Options{});
    output->follow(transcript, &RecordingTranscriptModel::outputChanged, this);
    keep(output);

    // Ties the silence warning to the recording state: entering recording starts it, and whatever
    // other state follows, error included, ends it. Code that changes the state through status_
    // therefore needs no call of its own for the warning.
    RecordingStatusModel* status = &status_;
    auto state = std::make_shared<ValueObservation<RecordingState>>(
        [status] { return status->state(); },
        [this](const RecordingState& value) {
            if (value == RecordingState::recording) {
                startSilenceWarning();
            } else {
                endSilenceWarning();
            }
        },
        ValueObservation<RecordingState>::Options{true, false});
    state->follow(status, &RecordingStatusModel::stateChanged, this);
    keep(state);

    // This handler and the one for the app list ignore the new value, because the detection
    // controller is only told that preferences changed.
    AppPreferencesModel* preferences = &preferences_;
    auto detectionEnabled = std::make_shared<ValueObservation<bool>>(
        [preferences] { return preferences->meetingDetectionEnabled(); },
        [this](const bool&) {
            if (detection_ != nullptr) {
                detection_->handlePreferencesChanged();
            }
        },
        ValueObservation<bool>::Options{});
    detectionEnabled->follow(preferences, &AppPreferencesModel::meetingDetectionEnabledChanged, this);
    keep(detectionEnabled);
    auto detectionApps = std::make_shared<ValueObservation<QStringList>>(
        [preferences] { return preferences->selectedMeetingDetectionAppBundleIDs(); },
        [this](const QStringList&) {
            if (detection_ != nullptr) {
                detection_->handlePreferencesChanged();
            }
        },
        ValueObservation<QStringList>::Options{});
    detectionApps->follow(preferences, &AppPreferencesModel::selectedMeetingDetectionAppBundleIDsChanged,
                          this);
    keep(detectionApps);

    if (AccountModel* const account = account_.get()) {
        const QPointer self(this);
        auto owner = std::make_shared<ValueObservation<std::optional<QString>>>(
            [self] {
                const RecordingViewModel* const vm = self.get();
                return vm != nullptr ? vm->recordingOwnerID() : std::nullopt;
            },
            [self](const std::optional<QString>&) {
                // The reconcile runs in a later event-loop turn and not inside the account's
                // statusChanged emission; self is checked again there, as the view model may be
                // gone by then.
                launchLater([self]() -> QCoro::Task<void> {
                    if (RecordingViewModel* const vm = self.get()) {
                        co_await vm->reconcilePendingRecordings();
                    }
                });
            },
            ValueObservation<std::optional<QString>>::Options{true, false});
        owner->follow(account, &AccountModel::statusChanged, this);
        keep(owner);

        // The reader combines two account values, so the observation follows the signals of both.
        // Only a change to offered has an effect: calls already in progress are then considered
        // again, while a withdrawn offer does nothing here.
        auto offers = std::make_shared<ValueObservation<bool>>(
            [account] {
                return MeetingDetectionAccountPolicy::offersRecording(account->recordingAuthorization(),
                                                                      account->updateRequirement());
            },
            [this](const bool& offered) {
                if (offered && detection_ != nullptr) {
                    detection_->reconsiderActiveCalls();
                }
            },
            ValueObservation<bool>::Options{true, true});
        offers->follow(account, &AccountModel::recordingAuthorizationChanged, this);
        offers->follow(account, &AccountModel::updateRequirementChanged, this);
        keep(offers);
    }

    setupPowerObservations();
}

// Output without an active pending meeting is dropped, since there is no meeting to store it
// under. An absent output is ignored too, so clearing the transcript model does not erase text
// already stored.
void RecordingViewModel::handleLiveOutput(const std::optional<TranscriptionOutput>& output) {
    if (!activePendingMeetingID_ || !output) {
        return;
    }
    const QUuid meetingID = *activePendingMeetingID_;
    // Latches on the first non-blank transcript of a recording. Whitespace alone does not count as
    // speech, and once the latch is set later output no longer touches the warning flag.
    if (text::trimmedNonEmpty(QStringView(output->transcript)) && !hasHeardSpeechThisRecording_) {
        hasHeardSpeechThisRecording_ = true;
        status_.setIsNotHearingSpeech(false);
    }
    pendingMeetings_.storeLiveTranscript(output->transcript, output->speakerTurns, meetingID);
    // Read after the store, so that version and time reflect the text just saved. The context
    // update needs both, and is skipped when the stamp or its time is absent.
    const auto stamp = pendingMeetings_.transcriptStamp(meetingID);
    if (!stamp || !stamp->transcriptUpdatedAt) {
        return;
    }
    scheduleContextUpdate(meetingID, *output, stamp->transcriptVersion, *stamp->transcriptUpdatedAt);
}

void RecordingViewModel::setupPowerObservations() {
    if (powerEvents_ == nullptr) {
        return;
    }
    connect(powerEvents_, &PowerEvents::willSleep, this, &RecordingViewModel::handleSystemWillSleep);
    // While recording, a sleep waits for the stop it starts: the state leaves `recording` only once
    // the recorder has closed the file.
    PowerEvents* const power = powerEvents_;
    // The context object is the power source and the lambda captures nothing else, so this link
    // does not depend on the view model's lifetime. A change to a state other than recording lifts
    // the delay.
    connect(&status_, &RecordingStatusModel::stateChanged, power,
            [power](RecordingState state) { power->setSleepDelayed(state == RecordingState::recording); });
    // The wake handling is a coroutine, so the slot only launches it. The context object stops
    // further wakes after destruction, and self protects the body that was already launched.
    connect(powerEvents_, &PowerEvents::didWake, this, [self = QPointer(this)] {
        launch([self]() -> QCoro::Task<void> {
            if (RecordingViewModel* const vm = self.get()) {
                co_await vm->handleSystemDidWake();
            }
        });
    });
}

// The directory is created before its path goes to the opener. An empty opener skips only the
// opening; the folder state is still resolved and applied. File errors and standard exceptions end
// as an error message with the reason filled in.
void RecordingViewModel::openRecordingsFolder() {
    try {
        FilePaths::ensureRecordingsDirectory(defaults_);
        const QString directory = FilePaths::recordingsDirectory(defaults_);
        if (folderCoordinator_.folderOpener()) {
            folderCoordinator_.folderOpener()(directory);
        }
        applyRecordingsFolderState(
            RecordingsFolderCoordinator::makeState(FilePaths::recordingsDirectoryResolution(defaults_)));
    } catch (const FilePaths::FileError& error) {
        status_.setErrorMessage(text::fillPlaceholders(localized(QStringLiteral("recordings_folder_error")),
                                                       {error.errorDescription()}));
    } catch (const std::exception& error) {
        status_.setErrorMessage(text::fillPlaceholders(localized(QStringLiteral("recordings_folder_error")),
                                                       {QString::fromLocal8Bit(error.what())}));
    }
}

// When the coordinator returns no state, nothing changes. A coordinator error gets a fixed text,
// while file errors and other exceptions fill their own reason into the update message.
void RecordingViewModel::chooseCustomRecordingsFolder() {
    try {
        if (const auto state = folderCoordinator_.chooseCustomRecordingsFolder()) {
            applyRecordingsFolderState(*state);
        }
    } catch (const RecordingsFolderCoordinatorError&) {
        status_.setErrorMessage(localized(QStringLiteral("recordings_folder_invalid_selection")));
    } catch (const FilePaths::FileError& error) {
        status_.setErrorMessage(text::fillPlaceholders(
            localized(QStringLiteral("recordings_folder_update_error")), {error.errorDescription()}));
    } catch (const std::exception& error) {
        status_.setErrorMessage(
            text::fillPlaceholders(localized(QStringLiteral("recordings_folder_update_error")),
                                   {QString::fromLocal8Bit(error.what())}));
    }
}

// The quiet counterpart of openRecordingsFolder(): a file error is logged and not shown. Both
// models then fall back to an empty folder state, so they do not go on naming a folder that could
// not be resolved.
void RecordingViewModel::refreshRecordingsFolderState() {
    try {
        applyRecordingsFolderState(
            RecordingsFolderCoordinator::makeState(FilePaths::recordingsDirectoryResolution(defaults_)));
    } catch (const FilePaths::FileError& error) {
        lifecycleLog().error(QStringLiteral("Failed to resolve recordings folder: ") +
                             error.errorDescription());
        preferences_.applyRecordingsFolderState(RecordingsFolderState{});
        if (!notesWindow_.recordingsFolderPath().isEmpty()) {
            notesWindow_.setRecordingsFolderPath(QString());
        }
    }
}

// The path is held by two models, the preferences and the notes window, and this method keeps them
// equal. Writing only one of them would let the two views disagree.
void RecordingViewModel::applyRecordingsFolderState(const RecordingsFolderState& state) {
    preferences_.applyRecordingsFolderState(state);
    if (notesWindow_.recordingsFolderPath() != state.recordingsFolderPath) {
        notesWindow_.setRecordingsFolderPath(state.recordingsFolderPath);
    }
}

// The stored flag is written before the status model changes, so observers that react to the
// change already find it set. The meeting-detection flag is set before detection starts, which
// matches the condition the constructor uses.
void RecordingViewModel::completeOnboarding() {
    preferencesStore_.userDefaults().setBool(
        QString::fromLatin1(RecordingPreferencesStore::kHasCompletedOnboardingKey), true);
    status_.setHasCompletedOnboarding(true);
    status_.setHasCompletedMeetingDetectionOnboarding(true);
    presentation_.setHasQueuedInitialOnboardingWindow(true);
    if (detection_ != nullptr) {
        detection_->start();
    }
}

// Uses up the stored operation. The call does nothing when there is none, or while the save of a
// known meeting is being retried, so a second click during that retry does not start a second
// save.
void RecordingViewModel::retryLastOperation() {
    if (retryingPendingNoteSaveID_ || !pendingRetryOperation_) {
        return;
    }
    lifecycleLog().info(QStringLiteral("Retrying operation"));
    // Has to be lifted before the retry: pendingNoteSaved() returns early while it is set, and a
    // successful retry would then leave the state at error.
    hasStickyTranscriptionFailure_ = false;
    // A copy, because the finishing pointer is still used after pendingRetryOperation_ has been
    // emptied below.
    const RetryableOperation operation = *pendingRetryOperation_;
    const RetryableOperation::FinishRecording* finishing = operation.finishing();
    if (finishing) {
        retryingPendingNoteSaveID_ = finishing->pendingMeetingID;
    }
    // Emptied before the work starts. A retry that fails stores a new operation through
    // pendingNoteSaveFailed(), and clearing afterwards would erase it.
    pendingRetryOperation_.reset();
    status_.setRecordingError(std::nullopt);
    status_.setErrorMessage(std::nullopt);

    const QPointer self(this);
    if (!finishing) {
        launch([self]() -> QCoro::Task<void> {
            if (RecordingViewModel* const vm = self.get()) {
                co_await vm->startRecording();
            }
        });
        return;
    }
    // The finish data is captured by value, because the local operation is gone once this method
    // returns while the task may still be waiting.
    launch([self, finish = *finishing]() -> QCoro::Task<void> {
        RecordingViewModel* vm = self.get();
        if (vm == nullptr) {
            co_return;
        }
        if (finish.pendingMeetingID) {
            // The meeting may have been removed since the save failed; only one that still exists
            // is marked as waiting again.
            if (vm->pendingMeetings_.containsMeeting(*finish.pendingMeetingID)) {
                vm->pendingMeetings_.markAwaitingServerNote(*finish.pendingMeetingID);
            }
            vm->pendingMeetings_.selectMeeting(finish.pendingMeetingID);
        }
        co_await vm->finishRecording(finish.session, finish.pendingMeetingID, finish.liveResult);
        // Read again after the wait, as the view model may have been destroyed. The id is released
        // only if it still names this meeting, so the end of this task does not unlock the retry
        // of another one.
        vm = self.get();
        if (vm != nullptr && vm->retryingPendingNoteSaveID_ == finish.pendingMeetingID) {
            vm->retryingPendingNoteSaveID_.reset();
        }
    });
}

// Shows an error for a problem during recording, or takes it down when capture recovers; reports
// in other states are ignored. Cases that set the error leave the switch by break and the others
// return, so the dereference after the switch finds a value. A new kind has to do one or the
// other.
void RecordingViewModel::handleCaptureProblem(const CaptureProblem& problem) {
    if (status_.state() != RecordingState::recording) {
        return;
    }
    std::optional<AppError> error;
    switch (problem.kind) {
    case CaptureProblem::Kind::writeFailing: {
        // The session supplies the file for the error; without a session an empty URL is used. A
        // full disk has its own error, which takes no path.
        const std::optional<RecordingSession>& session = recordingController_->session();
        const QUrl file = session ? QUrl::fromLocalFile(session->recordURL) : QUrl();
        error = problem.isDiskFull() ? AppError::diskFull() : AppError::fileWriteFailed(file, problem.detail);
        break;
    }
    case CaptureProblem::Kind::systemAudioLost:
        error =
            AppError::audioCaptureFailed(localized(QStringLiteral("recording_capture_system_audio_lost")));
        break;
    case CaptureProblem::Kind::microphoneLost:
        error = AppError::audioCaptureFailed(localized(QStringLiteral("recording_capture_microphone_lost")));
        break;
    case CaptureProblem::Kind::soundServerLost:
        error =
            AppError::audioCaptureFailed(localized(QStringLiteral("recording_capture_sound_server_lost")));
        break;
    case CaptureProblem::Kind::writesResumed:
    case CaptureProblem::Kind::soundServerBack:
        lifecycleLog().notice(
            QStringLiteral("recording.capture_recovered kind=%1").arg(static_cast<int>(problem.kind)));
        // Compared by id, so only the error put up by this handler is removed. If a failed note
        // save has replaced it in the meantime, that error stays on show; the remembered id is
        // forgotten in both cases.
        if (captureProblemErrorID_ && status_.recordingError() &&
            status_.recordingError()->id == *captureProblemErrorID_) {
            status_.setRecordingError(std::nullopt);
            status_.setErrorMessage(std::nullopt);
        }
        captureProblemErrorID_.reset();
        return;
    case CaptureProblem::Kind::audioDropped:
        // Short losses are logged by the recorder; the recording itself is sound.
        return;
    }
    lifecycleLog().error(QStringLiteral("recording.capture_problem kind=%1 code=%2 detail=%3")
                             .arg(static_cast<int>(problem.kind))
                             .arg(problem.errorCode)
                             .arg(problem.detail));
    // The recording goes on: the state stays recording and the live stream keeps the audio.
    const RecordingError shown = RecordingError::from(*error, defaults_);
    // Taken from the same object that is shown, so a later recovery report can recognise it. A
    // second problem replaces the error and the id together.
    captureProblemErrorID_ = shown.id;
    status_.setRecordingError(shown);
    status_.setErrorMessage(shown.message);
}

// Gives up the failed operation along with its message: with the stored retry dropped,
// retryLastOperation() has nothing to run. Lifting the sticky flag lets later successful saves
// update the status again.
void RecordingViewModel::dismissError() {
    lifecycleLog().info(QStringLiteral("Dismissing error"));
    hasStickyTranscriptionFailure_ = false;
    status_.setRecordingError(std::nullopt);
    status_.setErrorMessage(std::nullopt);
    pendingRetryOperation_.reset();
}

void RecordingViewModel::performRecoveryAction(const RecoveryAction& action) {
    lifecycleLog().info(QStringLiteral("Performing recovery action: ") + action.id());
    switch (action.kind()) {
    case RecoveryAction::Kind::openSystemPreferences: {
        // The privacy panes the recorder needs are, on a Linux desktop, its sound settings; any other
        // pane has no counterpart.
        static const QStringList kSoundPanes{QStringLiteral("Privacy_Microphone"),
                                             QStringLiteral("Privacy_ScreenCapture"),
                                             QStringLiteral("Privacy_AudioCapture")};
        // A pane outside the list has no effect beyond the log entry above.
        if (kSoundPanes.contains(action.pane())) {
            settingsPageOpener_(SettingsPage::sound);
        }
        break;
    }
    case RecoveryAction::Kind::openNetworkPreferences:
        settingsPageOpener_(SettingsPage::network);
        break;
    case RecoveryAction::Kind::openRecordingsFolder:
        openRecordingsFolder();
        break;
    case RecoveryAction::Kind::openSettings:
        // The destination is requested before the signal, so a window opened in response already
        // finds where to go.
        notesWindow_.requestSettingsDestination();
        Q_EMIT openSettingsRequested();
        break;
    }
}

// With no finalisation attached, or with one already destroyed, the coroutine ends without an
// error. The session and the live result are parameters by value, so they survive the caller and
// can be moved on.
QCoro::Task<void> RecordingViewModel::finishRecording(RecordingSession session,
                                                      std::optional<QUuid> pendingMeetingID,
                                                      LiveTranscriptionResult liveResult) {
    // The finalisation guards itself across its waits; only this view model's pointer is read here.
    if (const QPointer<RecordingFinalization> finalization = finalization_) {
        co_await finalization->finishRecording(std::move(session), pendingMeetingID, std::move(liveResult));
    }
}

// Reached from the constructor and from changes of the owner, so a second run can begin while the
// first still waits; this method does not serialise them.
QCoro::Task<void> RecordingViewModel::reconcilePendingRecordings() {
    if (const QPointer<RecordingFinalization> finalization = finalization_) {
        co_await finalization->reconcilePendingRecordings();
    }
}

// The success of one note must not hide the failure of another: while the sticky flag is set, the
// error and its retry stay. Otherwise the failure is cleared and errorNote, if present, becomes
// the message of a save that still counts as done. The state goes to idle unless a newer recording
// is running.
void RecordingViewModel::pendingNoteSaved(const std::optional<QString>& errorNote) {
    if (hasStickyTranscriptionFailure_) {
        return;
    }
    status_.setRecordingError(std::nullopt);
    pendingRetryOperation_.reset();
    status_.setErrorMessage(errorNote);
    if (status_.state() != RecordingState::recording) {
        status_.setState(RecordingState::idle);
    }
}

// Publishes a failed save and keeps what is needed to repeat it. The sticky flag protects both
// from pendingNoteSaved() calls for other notes; a retry, a dismissal or
// clearPendingNoteSaveFailure() lifts it. A running recording keeps its state, because leaving it
// would end the silence warning and lift the sleep delay in the middle of the recording.
void RecordingViewModel::pendingNoteSaveFailed(const RecordingError& shown, RetryableOperation retry) {
    hasStickyTranscriptionFailure_ = true;
    status_.setRecordingError(shown);
    pendingRetryOperation_ = std::move(retry);
    status_.setErrorMessage(shown.message);
    if (status_.state() != RecordingState::recording) {
        status_.setState(RecordingState::error);
    }
}

// Covers both stages of a failed save: the operation still stored, and the retry under way, when
// retryLastOperation() has emptied it and put the id into retryingPendingNoteSaveID_. Checking
// only one would miss the other. An absent id matches no meeting.
bool RecordingViewModel::awaitsPendingNoteSaveRetry(const QUuid& meetingID) const {
    const RetryableOperation::FinishRecording* failedSave =
        pendingRetryOperation_ ? pendingRetryOperation_->finishing() : nullptr;
    return (failedSave != nullptr && failedSave->pendingMeetingID == meetingID) ||
           retryingPendingNoteSaveID_ == meetingID;
}

// Takes down the save failure of one meeting. It does nothing when the stored operation belongs to
// another meeting, is not a save, or has already been taken up by a retry, so an unrelated error
// is left on show.
void RecordingViewModel::clearPendingNoteSaveFailure(const QUuid& meetingID) {
    const RetryableOperation::FinishRecording* finishing =
        pendingRetryOperation_ ? pendingRetryOperation_->finishing() : nullptr;
    if (finishing == nullptr || finishing->pendingMeetingID != meetingID) {
        return;
    }
    hasStickyTranscriptionFailure_ = false;
    pendingRetryOperation_.reset();
    status_.setRecordingError(std::nullopt);
    status_.setErrorMessage(std::nullopt);
    // Only the error state returns to idle; a recording started since the failure keeps its own
    // state.
    if (status_.state() == RecordingState::error) {
        status_.setState(RecordingState::idle);
    }
}

} // namespace corvel
