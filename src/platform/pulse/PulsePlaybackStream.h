#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

struct pa_stream;
struct pa_operation;

namespace corvel {

class PulseConnection;

// A playback stream of signed 16-bit little-endian interleaved samples to the default sink. The
// server asks for audio on the connection's thread; the fill handler copies what it has into the
// given buffer and returns how many bytes it wrote, 0 when it has none yet (the server then plays
// silence and waits). Start, flush and drain block on the server, like every call on
// PulseConnection: call them from a worker thread.
class PulsePlaybackStream {
public:
    using FillHandler = std::function<size_t(std::span<std::byte> out)>;
    // The stream broke (server gone, sink removed), with the pulse error code; on the connection's
    // thread.
    using FailureHandler = std::function<void(int error)>;

    // Handlers must outlive the stream.
    PulsePlaybackStream(PulseConnection& connection, uint32_t sampleRate, uint8_t channels,
                        FillHandler onFill, FailureHandler onFailure);
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    // Connects corked and waits until the server accepts the stream; 0 or the pulse error code.
    int start();
    // Disconnects; after it returns no handler runs again. Safe to call twice.
    void stop();

    // Corked, the server stops taking audio and the clock stands still.
    void setCorked(bool corked);
    // Drops everything queued on the server, so what is written next plays at once, and any pending
    // drain.
    void flush();
    // Offers the fill handler whatever space the server has; call it when new audio is there.
    void refill();
    // Asks the server to play out everything written; `done` runs on the connection's thread once it
    // has. Does not wait, so a cork or flush can still follow. A flush, stop or later drain drops a
    // pending one without calling it.
    void drain(std::function<void()> done);
    // Microseconds of audio the sink has played since the stream began, the server's latency taken
    // off. Stands still while corked or starved.
    uint64_t playedMicroseconds();

    uint32_t sampleRate() const { return sampleRate_; }
    uint8_t channels() const { return channels_; }

private:
    static void onState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    // Under the mainloop lock.
    void writeAvailable();
    void dropDrain();

    PulseConnection& connection_;
    uint32_t sampleRate_;
    uint8_t channels_;
    FillHandler onFill_;
    FailureHandler onFailure_;
    pa_stream* stream_ = nullptr;
    bool running_ = false;
    pa_operation* drainOperation_ = nullptr;
    std::function<void()> drainDone_;
};

} // namespace corvel
