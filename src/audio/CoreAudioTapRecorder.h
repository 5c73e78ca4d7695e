#pragma once

#include "audio/AudioRecorder.h"
#include "audio/CaptureMix.h"
#include "audio/CaptureTapRegistry.h"
#include "audio/MainThreadRelay.h"
#include "audio/TapHealth.h"
#include "audio/TapRecorderError.h"
#include "foundation/AsyncClock.h"
#include "foundation/SerialWorker.h"
#include "foundation/TaskHandle.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class MicrophoneAttemptObserver;
class PulseConnection;
class PulseRecordStream;
struct PulseSourceInfo;
enum class PulseStreamEvent;
enum class PulseServerEvent;

// The primary recorder. The "tap" is a connection to the PulseAudio-protocol sound server
// (PulseAudio, or PipeWire's pulse server) through which the default output's monitor source
// is recorded: everything the computer plays. The microphone is the server's default source, or
// the one chosen with setPreferredMicrophone. Both are mixed into one mono 16-bit WAV file.
//
// Lambdas with captures are never passed to worker_.run as temporaries inside a co_await: g++ 12
// destroys such a temporary twice. They are named first and moved in.
//
// When the sound server goes away mid-recording (PulseAudio or PipeWire's pulse server restarted),
// the recorder reports the gap, reconnects with a capped back-off and reopens both streams on the
// new server's default devices; the file goes on, with silence for the gap.
//
// Threads: the public interface, the microphone's and system stream's restarts, reconnection and
// all bookkeeping belong to the main thread; blocking calls to the sound server go to a serial
// worker; the server's thread only copies audio into lock-free queues; the mix thread converts
// and mixes every 20 ms, and the mix's write thread writes and calls the callbacks.
class CoreAudioTapRecorder final : public QObject, public AudioRecorder {
    Q_OBJECT

public:
    using RecorderError = TapRecorderError;

    // `attemptObserver`, when given, is not owned and outlives the recorder.
    CoreAudioTapRecorder(std::shared_ptr<CaptureTapRegistry> taps, const AsyncClock& clock,
                         MicrophoneAttemptObserver* attemptObserver = nullptr, QObject* parent = nullptr);
    ~CoreAudioTapRecorder() override;

    QCoro::Task<void> startRecording(QString filePath, bool includeMicrophone, double sampleRate,
                                     LevelCallback onLevelUpdate, ChunkCallback onAudioChunk,
                                     CancellationToken token = {}) override;
    QCoro::Task<std::optional<QString>> stopRecording() override;
    void setSourceMuted(bool muted, RecordingAudioSource source) override;
    CaptureHealth captureHealth() const override;
    void setProblemHandler(ProblemHandler handler) override;

    // The tap in use, 0 when none. The owner may take it over (read it, then set 0) before it
    // stops the recorder; the stop then leaves that tap alive.
    uint32_t tapID() const { return tapID_; }
    void setTapID(uint32_t tapID) { tapID_ = tapID; }
    // A tap made earlier (the permission probe's) that the next start uses instead of its own.
    uint32_t adoptedTapID() const { return adoptedTapID_; }
    void setAdoptedTapID(uint32_t tapID) { adoptedTapID_ = tapID; }

    // The microphone source to record; nothing means the server's default source.
    void setPreferredMicrophone(std::optional<QString> sourceName) {
        preferredMicrophone_ = std::move(sourceName);
    }

    bool isRecording() const { return isRecording_.load(); }
    const TapHealth& tapHealth() const { return health_; }
    QString micEngineError() const { return micEngineError_; }
    // Frames written by the last finished recording.
    int64_t writtenFrameCount() const { return writtenFrameCount_; }

private:
    enum class Phase {
        idle,
        starting,
        recording,
        stopping,
    };
    using Source = CaptureMix::Source;
    using Relay = MainThreadRelay<CoreAudioTapRecorder>;
    struct MonitorSource;
    // Who opens a stream: the restart `serial` of its source, in the recording `generation`. Both are
    // taken on the main thread; the worker reads neither counter of its own accord.
    struct StreamOwner {
        uint64_t serial = 0;
        uint64_t generation = 0;
    };

    QCoro::Task<void> obtainTap(CancellationToken token);
    QCoro::Task<uint32_t> createTapWithRetries(CancellationToken token);
    QCoro::Task<MonitorSource> resolveMonitorSource(CancellationToken token);
    QCoro::Task<void> startSystemCapture(MonitorSource monitor, uint64_t generation);
    QCoro::Task<void> startMicrophoneCapture(uint64_t generation, uint64_t serial, CancellationToken token);
    QCoro::Task<void> rollbackStart(QString createdFile);
    QCoro::Task<void> restartSource(Source source, uint64_t generation, uint64_t serial,
                                    CancellationToken token);
    QCoro::Task<void> followServerDefaults(uint64_t generation);
    QCoro::Task<void> reconnect(uint64_t generation, CancellationToken token);
    // One reconnection attempt: a new tap, then both streams. False when the server is not back.
    QCoro::Task<bool> reopenOnNewServer(uint64_t generation, CancellationToken token);
    void watchServer(uint64_t generation);
    // Destroys the tap in use (unless the owner took it over) and lets the connection go.
    QCoro::Task<void> releaseTap();
    void disposeConnection();

    // Worker thread only. A stream belongs to the restart `serial` that opened it: a restart that
    // was overtaken neither opens nor closes a newer one's stream.
    int openStream(Source source, const PulseSourceInfo& info,
                   const std::shared_ptr<PulseConnection>& connection, StreamOwner owner);
    void closeStream(Source source, uint64_t serial);
    void closeStreams();
    bool isCurrentSerial(Source source, uint64_t serial) const;
    // Main thread: overtakes every restart of `source` in flight; returns the new serial.
    uint64_t nextSerial(Source source);

    // Main thread, from the server's thread through the relay.
    void handleStreamEvent(Source source, PulseStreamEvent event, StreamOwner owner);
    void handleServerEvent(PulseServerEvent event, uint64_t generation);
    void handleWriteHealth(bool failing, int error);
    void scheduleRestart(Source source);
    void report(const CaptureProblem& problem);
    void endBackgroundTasks();

    std::shared_ptr<CaptureTapRegistry> taps_;
    const AsyncClock& clock_;
    TapHealth health_;
    ProblemHandler problemHandler_;

    uint32_t tapID_ = 0;
    uint32_t adoptedTapID_ = 0;
    std::optional<QString> preferredMicrophone_;
    MicrophoneAttemptObserver* const attemptObserver_;
    Phase phase_ = Phase::idle;
    uint64_t generation_ = 0;
    // Written on the main thread, read by the worker's stream bookkeeping.
    std::atomic<uint64_t> restartSerial_[2] = {0, 0};
    bool includeMicrophone_ = false;
    std::chrono::nanoseconds recordingStartedAt_{0};
    QString micEngineError_;
    QString systemSinkName_;
    QString systemSourceName_;
    QString microphoneSourceName_;
    int64_t writtenFrameCount_ = 0;
    bool writing_ = true;
    bool systemLive_ = false;
    bool microphoneLive_ = false;
    bool reconnecting_ = false;
    TaskHandle<void> restartTasks_[2];
    TaskHandle<void> defaultsTask_;
    TaskHandle<void> reconnectTask_;

    std::atomic<bool> isRecording_{false};
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<PulseConnection> connection_;
    CaptureMix mix_;
    // Declared after the mix whose queues they feed: streams stop before those go, and the worker
    // finishes its queue first of all. Worker thread only.
    std::shared_ptr<PulseConnection> streamConnections_[2];
    std::unique_ptr<PulseRecordStream> streams_[2];
    uint64_t streamSerials_[2] = {0, 0};
    SerialWorker worker_;
};

} // namespace corvel
