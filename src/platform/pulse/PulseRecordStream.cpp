#include "platform/pulse/PulseRecordStream.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMainloopLock.h"
#include "platform/pulse/PulseStreamConnect.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace corvel {

namespace {

// 40 ms fragments: two or three reach the mix between two of its 100 ms ticks. Each costs the
// stream's loop thread (and the sound server) one wake-up, so 20 ms ones cost twice the wake-ups for
// the same audio; much larger ones would leave a tick without a source's newest audio, which then
// waits for the next one. A smaller request would also pull a PipeWire server's whole graph down to
// that quantum while we record.
constexpr uint32_t fragmentMilliseconds = 40;

// After this no callback of the stream reaches its owner.
void detachCallbacks(pa_stream* stream) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
}

} // namespace

PulseRecordStream::PulseRecordStream(PulseConnection& connection, QString sourceName, uint32_t sampleRate,
                                     uint8_t channels, DataHandler onData, EventHandler onEvent)
    : connection_(connection)
    , sourceName_(std::move(sourceName))
    , sampleRate_(sampleRate)
    , channels_(channels)
    , onData_(std::move(onData))
    , onEvent_(std::move(onEvent)) {}

PulseRecordStream::~PulseRecordStream() {
    stop();
}

int PulseRecordStream::start() {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ != nullptr) {
        return 0;
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, sampleRate_, channels_};
    if (pa_sample_spec_valid(&spec) == 0) {
        return PA_ERR_INVALID;
    }
    stream_ = pa_stream_new(connection_.context(), "Corvel recording", &spec, nullptr);
    if (stream_ == nullptr) {
        return pa_context_errno(connection_.context());
    }
    pa_stream_set_state_callback(stream_, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(stream_, &PulseRecordStream::onRead, this);
    pa_stream_set_moved_callback(stream_, &PulseRecordStream::onMoved, this);
    pa_stream_set_suspended_callback(stream_, &PulseRecordStream::onSuspended, this);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(fragmentMilliseconds * 1000, &spec));
    const auto flags = PA_STREAM_ADJUST_LATENCY;
    const QByteArray source = sourceName_.toUtf8();
    const int error = PulseStreamConnect::awaitReady(
        connection_, stream_, pa_stream_connect_record(stream_, source.constData(), &attr, flags),
        &detachCallbacks);
    if (error != 0) {
        return error;
    }
    running_ = true;
    return 0;
}

void PulseRecordStream::stop() {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ == nullptr) {
        return;
    }
    running_ = false;
    detachCallbacks(stream_);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseRecordStream::onState(pa_stream* stream, void* self) {
    auto* owner = static_cast<PulseRecordStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (owner->running_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
        owner->running_ = false;
        owner->onEvent_(PulseStreamEvent::failed);
    }
    pa_threaded_mainloop_signal(owner->connection_.mainloop(), 0);
}

void PulseRecordStream::onRead(pa_stream* stream, size_t, void* self) {
    auto* owner = static_cast<PulseRecordStream*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // A hole (no data but a length) is audio the server lost; nothing to copy.
        if (data != nullptr) {
            owner->onData_(std::span(static_cast<const std::byte*>(data), bytes));
        }
        pa_stream_drop(stream);
    }
}

void PulseRecordStream::onMoved(pa_stream*, void* self) {
    auto* owner = static_cast<PulseRecordStream*>(self);
    if (owner->running_) {
        owner->onEvent_(PulseStreamEvent::moved);
    }
}

void PulseRecordStream::onSuspended(pa_stream* stream, void* self) {
    auto* owner = static_cast<PulseRecordStream*>(self);
    if (owner->running_ && pa_stream_is_suspended(stream) == 1) {
        owner->onEvent_(PulseStreamEvent::suspended);
    }
}

} // namespace corvel
