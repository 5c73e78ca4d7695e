#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

struct pw_stream;

namespace corvel {

class PipeWireConnection;

// A capture stream of 32-bit float interleaved samples at a fixed rate and channel count:
// either what the default output plays (its monitor) or a source node. Data arrives on the
// connection's thread; the handler must only copy it.
class PipeWireCaptureStream {
public:
    enum class Target {
        outputMonitor,
        source,
    };
    using DataHandler = std::function<void(std::span<const std::byte> interleavedFloat)>;
    // The stream stopped delivering (error or unlinked by the daemon).
    using FailureHandler = std::function<void(const QString& reason)>;

    // `targetName` is a node name, or empty for the default one. `linkTimeout` bounds how long a
    // start waits for the session manager to link the stream.
    PipeWireCaptureStream(PipeWireConnection& connection, Target target, QString targetName,
                          uint32_t sampleRate, uint32_t channels, DataHandler onData,
                          FailureHandler onFailure,
                          std::chrono::milliseconds linkTimeout = std::chrono::seconds(10));
    ~PipeWireCaptureStream();
    PipeWireCaptureStream(const PipeWireCaptureStream&) = delete;
    PipeWireCaptureStream& operator=(const PipeWireCaptureStream&) = delete;

    // Connects and waits until the stream is linked and audio flows; 0 or a negative errno
    // (-ETIMEDOUT when no target took it).
    int start();
    void stop();

    uint32_t sampleRate() const { return sampleRate_; }
    uint32_t channels() const { return channels_; }

private:
    int waitUntilLinked();
    static void onProcess(void* self);
    static void onStateChanged(void* self, int oldState, int state, const char* error);

    PipeWireConnection& connection_;
    Target target_;
    QString targetName_;
    uint32_t sampleRate_;
    uint32_t channels_;
    DataHandler onData_;
    FailureHandler onFailure_;
    std::chrono::milliseconds linkTimeout_;
    pw_stream* stream_ = nullptr;
    struct Listener;
    // Freed only after its hook is removed from the stream.
    std::unique_ptr<Listener> listener_;
    bool running_ = false;
};

} // namespace corvel
