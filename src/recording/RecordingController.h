#pragma once

#include "audio/AudioQuality.h"
#include "audio/AudioRecorder.h"
#include "audio/CaptureTapRegistry.h"
#include "audio/MainThreadRelay.h"
#include "audio/RecordingAudioSource.h"
#include "recording/LevelPublishUpdate.h"
#include "recording/LevelTelemetryProcessor.h"
#include "recording/RecordingSession.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class AsyncClock;
class UserDefaults;

// Owns the one recorder of a recording: makes it, starts it on a new WAV file in the recordings
// folder, builds the session record, stops it and hands back the system-audio tap so the next
// recording reuses it. It turns the recorder's raw levels into calm values for the interface:
// smoothed, at most 12 updates a second, and only those of the current level epoch, so levels of
// a recording that is stopping, or of an earlier one, never show.
//
// Threads: everything here belongs to the main thread except the level callback, which runs on
// the recorder's write thread (once a chunk's write is done), touches only the (locked) level processor and
// the clock, and sends updates back through a relay that this object detaches from when it is destroyed.
//
// Coroutines hold `this` behind a QPointer checked after every resumption; the recorder being
// started or stopped is held by the coroutine too, so it outlives a controller destroyed meanwhile.
class RecordingController : public QObject {
    Q_OBJECT
    Q_PROPERTY(float soundWaveLevel READ soundWaveLevel NOTIFY soundWaveLevelChanged)
    Q_PROPERTY(float micWaveLevel READ micWaveLevel NOTIFY micWaveLevelChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    // Makes an idle recorder that adopts the given system-audio tap (0: none).
    using RecorderFactory =
        std::function<QCoro::Task<std::unique_ptr<AudioRecorder>>(uint32_t permissionTapID)>;

    struct StopResult {
        std::optional<RecordingSession> session;
        // The system-audio tap the recording used, now the caller's; 0 when none.
        uint32_t reusedTapID = 0;
    };

    static constexpr double kWavePublishInterval = 1.0 / 12.0;
    static constexpr double kSampleRate = 24000.0;

    // The app's factory: AudioRecorderFactory over the shared tap registry.
    static RecorderFactory defaultRecorderFactory(std::shared_ptr<CaptureTapRegistry> taps,
                                                  const AsyncClock& clock);

    // `defaults` (the recordings folder) and `clock` (level times) are not owned; the composition
    // root keeps both alive longer than this controller and every recorder it made.
    RecordingController(const UserDefaults& defaults, const AsyncClock& clock, RecorderFactory makeRecorder,
                        QObject* parent = nullptr);
    ~RecordingController() override;

    float soundWaveLevel() const { return soundWaveLevel_; }
    float micWaveLevel() const { return micWaveLevel_; }
    double recordingDuration() const { return recordingDuration_; }
    bool isRecording() const { return isRecording_; }
    const std::optional<RecordingSession>& session() const { return session_; }

    // Starts a recording into "<recordings folder>/<baseName>.wav" (a new lower-case UUID when no
    // base name is given). Takes over `permissionTapID`. Throws RecordingControllerError while a
    // recorder is held (from the start of a start to the end of a stop), the recordings folder's
    // errors, and the recorder's start error.
    QCoro::Task<RecordingSession> startRecording(AudioQuality audioQuality, uint32_t permissionTapID,
                                                 std::optional<QString> baseName,
                                                 std::optional<QString> plannedTitle,
                                                 QStringList attendeeNames,
                                                 AudioRecorder::ChunkCallback onAudioChunk = {});
    // Stops and gives the session with the tap the recording used. Never throws: a recorder whose
    // stop fails is logged and the session is still returned. Idle, or already stopping: nothing.
    QCoro::Task<StopResult> stopRecording();
    // Muting shows 0 at once; unmuting lets the level climb back from 0.
    void setSourceMuted(bool muted, RecordingAudioSource source);

Q_SIGNALS:
    void soundWaveLevelChanged(float level);
    void micWaveLevelChanged(float level);
    void recordingDurationChanged(double seconds);
    void isRecordingChanged(bool isRecording);
    // A problem the running recorder reported (a refused write, a lost source); the recording
    // goes on. Emitted on the main thread, only for the recorder of the current recording.
    void captureProblemReported(const corvel::CaptureProblem& problem);

private:
    using Relay = MainThreadRelay<RecordingController>;

    void resetState();
    void beginStopLevelReset();
    void applyLevelUpdate(const LevelPublishUpdate& update);
    AudioRecorder::LevelCallback makeLevelCallback() const;
    void setSoundWaveLevel(float level);
    void setMicWaveLevel(float level);
    void setRecordingDuration(double seconds);
    void setIsRecording(bool isRecording);

    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    RecorderFactory makeRecorder_;
    float soundWaveLevel_ = 0.0F;
    float micWaveLevel_ = 0.0F;
    double recordingDuration_ = 0.0;
    bool isRecording_ = false;
    std::optional<RecordingSession> session_;
    // Set from the moment a start asks for a recorder until the stop has released it: this, not
    // isRecording, refuses a second start.
    bool holdsRecorder_ = false;
    std::shared_ptr<AudioRecorder> recorder_;
    std::shared_ptr<LevelTelemetryProcessor> levelProcessor_;
    QUuid acceptedLevelSessionID_;
    std::shared_ptr<Relay> relay_;
};

} // namespace corvel
