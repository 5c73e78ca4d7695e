/*
 * Runs one recorder at a time through making, starting and stopping, and publishes its levels as
 * change signals. A start resets the shown values, awaits the recorder, then awaits its start, and
 * only then records the session and reports that it is recording. Levels go from the recorder's
 * callback through the shared processor and the relay back to this object, where an update counts
 * only if its epoch equals the accepted one. A stop replaces the accepted epoch first and gives it
 * to the processor only once the recorder is done, so those two steps must keep their order.
 */
#include "recording/RecordingController.h"

#include "audio/AudioRecorderFactory.h"
#include "audio/CoreAudioTapRecorder.h"
#include "audio/ScreenCaptureRecorderError.h"
#include "audio/TapRecorderError.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/CancellationToken.h"
#include "foundation/FilePaths.h"
#include "foundation/Text.h"
#include "recording/RecordingControllerError.h"

#include <QDir>
#include <QPointer>

namespace corvel {
namespace {

// Rethrowing lets the catch clauses choose by type. The two recorder errors stand before
// std::exception so that their own description wins over what().
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TapRecorderError& e) {
        return e.description();
    } catch (const ScreenCaptureRecorderError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A recorder started for a controller that is gone meanwhile: nobody will stop it otherwise.
QCoro::Task<void> stopOrphan(std::shared_ptr<AudioRecorder> recorder) {
    auto stopping = recorder->stopRecording();
    try {
        co_await std::move(stopping);
    } catch (...) {
        AppLogger::audio().error(QStringLiteral("Failed to stop recorder: ") +
                                 describe(std::current_exception()));
    }
}

} // namespace

RecordingController::RecorderFactory
RecordingController::defaultRecorderFactory(std::shared_ptr<CaptureTapRegistry> taps,
                                            const AsyncClock& clock) {
    // The registry is shared with the returned factory, but the clock is captured as a bare
    // pointer and must outlive it.
    return [taps = std::move(taps), clock = &clock](uint32_t permissionTapID) {
        return AudioRecorderFactory::makeRecorder(taps, *clock, permissionTapID);
    };
}

RecordingController::RecordingController(const UserDefaults& defaults, const AsyncClock& clock,
                                         RecorderFactory makeRecorder, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , clock_(clock)
    , makeRecorder_(std::move(makeRecorder))
    , levelProcessor_(std::make_shared<LevelTelemetryProcessor>(kWavePublishInterval))
    , acceptedLevelSessionID_(QUuid::createUuid())
    , relay_(std::make_shared<Relay>()) {
    // Processor and controller begin with the same epoch; updates carrying another one would be
    // dropped.
    levelProcessor_->reset(acceptedLevelSessionID_, std::nullopt);
    relay_->target = this;
}

RecordingController::~RecordingController() {
    // Relayed updates capture no controller of their own, so detaching here keeps late ones from
    // reaching a destroyed object.
    relay_->detach();
}

QCoro::Task<RecordingSession>
RecordingController::startRecording(AudioQuality audioQuality, uint32_t permissionTapID,
                                    std::optional<QString> baseName, std::optional<QString> plannedTitle,
                                    QStringList attendeeNames, AudioRecorder::ChunkCallback onAudioChunk) {
    if (holdsRecorder_)
        throw RecordingControllerError::alreadyRecording();
    resetState();
    // The epoch of this recording; both resets also unmute both sources.
    acceptedLevelSessionID_ = QUuid::createUuid();
    levelProcessor_->reset(acceptedLevelSessionID_, std::nullopt);

    FilePaths::ensureRecordingsDirectory(defaults_);
    const QString name = baseName.value_or(text::newUUIDText(text::LetterCase::Lower));
    const QString file =
        QDir(FilePaths::recordingsDirectory(defaults_)).filePath(name + QStringLiteral(".wav"));

    const QPointer self(this);
    // Set before the first suspension, so a second start arriving while the recorder is still
    // being made is refused by the check at the top.
    holdsRecorder_ = true;
    std::shared_ptr<AudioRecorder> recorder;
    auto making = makeRecorder_(permissionTapID);
    try {
        recorder = co_await std::move(making);
    } catch (...) {
        // Only the flag needs undoing, since recorder_ is assigned after making has succeeded.
        // Without this, every later start would be refused.
        if (self)
            holdsRecorder_ = false;
        throw;
    }
    // The recorder has not been started yet, so letting the local pointer release it is enough and
    // no stop is needed.
    if (!self)
        throw CancellationError();
    recorder_ = recorder;
    // Both captures are weak: the recorder keeps this handler, and a strong pointer to itself
    // would form a cycle. The comparison with recorder_ drops a problem reported by a recorder
    // that is no longer the current one.
    recorder->setProblemHandler(
        [self, recorder = std::weak_ptr<AudioRecorder>(recorder)](const CaptureProblem& problem) {
            RecordingController* const controller = self.get();
            const std::shared_ptr<AudioRecorder> reporting = recorder.lock();
            if (controller != nullptr && reporting && controller->recorder_ == reporting) {
                Q_EMIT controller->captureProblemReported(problem);
            }
        });

    auto starting =
        recorder->startRecording(file, true, kSampleRate, makeLevelCallback(), std::move(onAudioChunk));
    try {
        co_await std::move(starting);
    } catch (...) {
        // The local pointer still names the recorder of this start, so the state is released only
        // if the controller lives and still holds that same one.
        if (self && recorder_ == recorder) {
            recorder_.reset();
            holdsRecorder_ = false;
        }
        throw;
    }
    if (!self) {
        co_await stopOrphan(recorder);
        throw CancellationError();
    }

    // Taken after the start has succeeded, so the time spent making and starting the recorder does
    // not count towards the session.
    const QDateTime startedAt = clock_.now();
    const RecordingSession session =
        RecordingSession::make(startedAt, file, audioQuality, plannedTitle, attendeeNames);
    session_ = session;
    setIsRecording(true);
    levelProcessor_->setSessionStartDate(startedAt);
    AppLogger::audio().info(QStringLiteral("Recording started"));
    co_return session;
}

QCoro::Task<RecordingController::StopResult> RecordingController::stopRecording() {
    if (!isRecording_ || !session_)
        co_return StopResult{};
    AppLogger::audio().info(QStringLiteral("Stopping recording - session started at ") +
                            session_->startedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                            QStringLiteral(" +0000"));
    // Cleared before the first suspension, so a second stop during the wait returns an empty
    // result at the check above. holdsRecorder_ stays set and keeps refusing starts until the wait
    // is over.
    setIsRecording(false);
    beginStopLevelReset();

    StopResult result{session_, 0};
    // This local copy keeps the recorder alive across the suspension, even if the controller and
    // its member are destroyed meanwhile.
    const std::shared_ptr<AudioRecorder> recorder = recorder_;
    const QPointer self(this);
    if (recorder) {
        // Take the tap out first, so the recorder's own stop leaves it alive for the next recording.
        if (auto* tapRecorder = dynamic_cast<CoreAudioTapRecorder*>(recorder.get())) {
            result.reusedTapID = tapRecorder->tapID();
            tapRecorder->setTapID(0);
        }
        auto stopping = recorder->stopRecording();
        try {
            co_await std::move(stopping);
            AppLogger::audio().info(QStringLiteral("Recording stopped"));
        } catch (...) {
            AppLogger::audio().error(QStringLiteral("Failed to stop recorder: ") +
                                     describe(std::current_exception()));
        }
    }
    // Runs after a failed stop as well, because the error was caught above; otherwise the
    // controller would stay blocked for the next start.
    if (self) {
        recorder_.reset();
        holdsRecorder_ = false;
        session_.reset();
        // The processor now takes the epoch accepted when the stop began, so the two agree again.
        levelProcessor_->reset(acceptedLevelSessionID_, std::nullopt);
    }
    co_return result;
}

void RecordingController::setSourceMuted(bool muted, RecordingAudioSource source) {
    // The processor is told even when no recorder exists; a mute set while idle does not last, as
    // the next start's reset clears it.
    levelProcessor_->setMuted(muted, source);
    if (recorder_)
        recorder_->setSourceMuted(muted, source);
    if (!muted)
        return;
    if (source == RecordingAudioSource::microphone)
        setMicWaveLevel(0.0F);
    else
        setSoundWaveLevel(0.0F);
}

void RecordingController::resetState() {
    acceptedLevelSessionID_ = QUuid::createUuid();
    levelProcessor_->reset(acceptedLevelSessionID_, std::nullopt);
    setSoundWaveLevel(0.0F);
    setMicWaveLevel(0.0F);
    setRecordingDuration(0.0);
}

void RecordingController::beginStopLevelReset() {
    // The processor keeps the old epoch until the recorder has stopped, so whatever the stopping
    // recorder still reports is refused here.
    acceptedLevelSessionID_ = QUuid::createUuid();
    setSoundWaveLevel(0.0F);
    setMicWaveLevel(0.0F);
    setRecordingDuration(0.0);
}

// Runs on the main thread by way of the relay, so an update may arrive after its epoch has been
// replaced; comparing on arrival catches it.
void RecordingController::applyLevelUpdate(const LevelPublishUpdate& update) {
    if (update.sessionID != acceptedLevelSessionID_)
        return;
    setSoundWaveLevel(update.ui.soundWaveLevel);
    setMicWaveLevel(update.ui.micWaveLevel);
    // An update without a duration leaves the last shown one in place.
    if (update.ui.recordingDuration)
        setRecordingDuration(*update.ui.recordingDuration);
}

AudioRecorder::LevelCallback RecordingController::makeLevelCallback() const {
    // Captures the shared processor and relay rather than this, so a callback that comes after the
    // controller's destruction still touches live objects.
    return [processor = levelProcessor_, relay = relay_, clock = &clock_](float system, float mic) {
        const double now = clock->uptimeSeconds();
        const QDateTime currentDate = clock->now();
        const auto update = processor->ingest(system, mic, now, currentDate);
        if (update) {
            // The update is copied into the closure because the local optional is gone by the time
            // the main thread runs it.
            relay->post(
                [update = *update](RecordingController& controller) { controller.applyLevelUpdate(update); });
        }
    };
}

// Like the other setters below, stores the value before emitting, so a slot reading the property
// sees the new one, and emits nothing when the value is unchanged.
void RecordingController::setSoundWaveLevel(float level) {
    if (level == soundWaveLevel_)
        return;
    soundWaveLevel_ = level;
    Q_EMIT soundWaveLevelChanged(level);
}

void RecordingController::setMicWaveLevel(float level) {
    if (level == micWaveLevel_)
        return;
    micWaveLevel_ = level;
    Q_EMIT micWaveLevelChanged(level);
}

void RecordingController::setRecordingDuration(double seconds) {
    if (seconds == recordingDuration_)
        return;
    recordingDuration_ = seconds;
    Q_EMIT recordingDurationChanged(seconds);
}

void RecordingController::setIsRecording(bool isRecording) {
    if (isRecording == isRecording_)
        return;
    isRecording_ = isRecording;
    Q_EMIT isRecordingChanged(isRecording);
}

} // namespace corvel
