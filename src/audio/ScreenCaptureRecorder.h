#pragma once

#include "audio/AudioRecorder.h"
#include "audio/CaptureMix.h"
#include "audio/MainThreadRelay.h"
#include "audio/ScreenCaptureRecorderError.h"
#include "foundation/AsyncClock.h"
#include "foundation/SerialWorker.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace corvel {

class PipeWireConnection;
class PipeWireCaptureStream;
struct PipeWireNode;

// The fallback recorder, for machines where no PulseAudio-protocol server answers: PipeWire's
// own API, one capture stream on the default output's monitor (fixed at 48000 Hz stereo) and one
// on the microphone, preferring a device whose name contains "airpods". No restarts: a stream
// that dies is logged and reported to the owner.
class ScreenCaptureRecorder final : public QObject, public AudioRecorder {
    Q_OBJECT

public:
    using RecorderError = ScreenCaptureRecorderError;

    static constexpr uint32_t streamSampleRate = 48000;
    static constexpr uint32_t streamChannelCount = 2;

    explicit ScreenCaptureRecorder(const AsyncClock& clock, QObject* parent = nullptr);
    ~ScreenCaptureRecorder() override;

    QCoro::Task<void> startRecording(QString filePath, bool includeMicrophone, double sampleRate,
                                     LevelCallback onLevelUpdate, ChunkCallback onAudioChunk,
                                     CancellationToken token = {}) override;
    QCoro::Task<std::optional<QString>> stopRecording() override;
    void setSourceMuted(bool muted, RecordingAudioSource source) override;
    CaptureHealth captureHealth() const override;
    void setProblemHandler(ProblemHandler handler) override;

    bool isRecording() const { return isRecording_.load(); }
    int64_t writtenFrameCount() const { return writtenFrameCount_; }

    // The microphone among `nodes`: the first whose name contains "airpods" (any case), else
    // the default source (empty name), else nothing when there is no source at all.
    static std::optional<QString> preferredMicrophoneDevice(const std::vector<PipeWireNode>& nodes);

private:
    enum class Phase {
        idle,
        starting,
        recording,
        stopping,
    };
    using Source = CaptureMix::Source;
    using Relay = MainThreadRelay<ScreenCaptureRecorder>;

    QCoro::Task<void> rollbackStart(QString createdFile);
    int openStream(Source source, const QString& targetName, uint32_t channels);
    void closeStreams();
    void handleStreamFailure(Source source, const QString& reason, uint64_t generation);
    void report(const CaptureProblem& problem);

    const AsyncClock& clock_;
    ProblemHandler problemHandler_;
    Phase phase_ = Phase::idle;
    uint64_t generation_ = 0;
    std::chrono::nanoseconds recordingStartedAt_{0};
    int64_t writtenFrameCount_ = 0;
    bool writing_ = true;
    bool systemLive_ = false;
    bool microphoneLive_ = false;

    std::atomic<bool> isRecording_{false};
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<PipeWireConnection> connection_;
    CaptureMix mix_;
    // Declared after the mix whose queues they feed: streams stop before those go, and the worker
    // finishes its queue first of all.
    std::unique_ptr<PipeWireCaptureStream> streams_[2];
    SerialWorker worker_;
};

} // namespace corvel
