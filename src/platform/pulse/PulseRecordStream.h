#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

struct pa_stream;

namespace corvel {

class PulseConnection;

// Why a running record stream no longer delivers what it did when it started.
enum class PulseStreamEvent {
    failed,
    moved,
    suspended,
};

// A record stream of 32-bit float interleaved samples from one source. Data arrives on the
// connection's thread; the handler must only copy it. Start and stop block on the server, like
// every call on PulseConnection.
class PulseRecordStream {
public:
    using DataHandler = std::function<void(std::span<const std::byte> interleavedFloat)>;
    using EventHandler = std::function<void(PulseStreamEvent)>;

    // `sampleRate` and `channels` are the source's own, so the server neither resamples nor
    // remixes. Handlers must outlive the stream.
    PulseRecordStream(PulseConnection& connection, QString sourceName, uint32_t sampleRate, uint8_t channels,
                      DataHandler onData, EventHandler onEvent);
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Connects and waits until audio flows; 0 or the pulse error code.
    int start();
    // Disconnects; after it returns no handler runs again. Safe to call twice.
    void stop();

    const QString& sourceName() const { return sourceName_; }
    uint32_t sampleRate() const { return sampleRate_; }
    uint8_t channels() const { return channels_; }

private:
    static void onState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    static void onMoved(pa_stream* stream, void* self);
    static void onSuspended(pa_stream* stream, void* self);

    PulseConnection& connection_;
    QString sourceName_;
    uint32_t sampleRate_;
    uint8_t channels_;
    DataHandler onData_;
    EventHandler onEvent_;
    pa_stream* stream_ = nullptr;
    bool running_ = false;
};

} // namespace corvel
