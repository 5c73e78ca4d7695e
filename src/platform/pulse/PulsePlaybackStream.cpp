/*
 * Plays 16-bit audio that is pulled from a fill handler whenever the server has room. start()
 * creates the stream paused, setCorked(false) sets it going, and from then on the write callback
 * keeps the queue full through writeAvailable(). The fill, failure and drain handlers can run on
 * the connection's event thread, where the mainloop lock may not be taken, so they must not call
 * this class's public methods. The stream, the running flag and the pending drain are shared by
 * both threads under that lock.
 */
#include "platform/pulse/PulsePlaybackStream.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMainloopLock.h"
#include "platform/pulse/PulseStreamConnect.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <utility>

namespace corvel {

namespace {

// About 100 ms queued on the server: a pause or seek is heard at once, yet a busy machine does not
// starve the sink.
constexpr uint64_t kTargetLatencyMicroseconds = 100000;

// Cuts the stream's links to its owner, so that a late state change or write request cannot reach
// an object being torn down.
void detachCallbacks(pa_stream* stream) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
}

void signalMainloop(pa_stream*, int, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

} // namespace

PulsePlaybackStream::PulsePlaybackStream(PulseConnection& connection, uint32_t sampleRate, uint8_t channels,
                                         FillHandler onFill, FailureHandler onFailure)
    : connection_(connection)
    , sampleRate_(sampleRate)
    , channels_(channels)
    , onFill_(std::move(onFill))
    , onFailure_(std::move(onFailure)) {}

PulsePlaybackStream::~PulsePlaybackStream() {
    stop();
}

int PulsePlaybackStream::start() {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ != nullptr) {
        return 0;
    }
    // Two bytes per sample; the frame size in writeAvailable() relies on this format.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, sampleRate_, channels_};
    if (pa_sample_spec_valid(&spec) == 0) {
        return PA_ERR_INVALID;
    }
    stream_ = pa_stream_new(connection_.context(), "Corvel note playback", &spec, nullptr);
    if (stream_ == nullptr) {
        return pa_context_errno(connection_.context());
    }
    pa_stream_set_state_callback(stream_, &PulsePlaybackStream::onState, this);
    pa_stream_set_write_callback(stream_, &PulsePlaybackStream::onWrite, this);

    pa_buffer_attr attr{};
    // The largest 32-bit value leaves a field to the server's choice; only the target length is
    // set here.
    attr.maxlength = static_cast<uint32_t>(-1);
    // At 48000 Hz in stereo a second takes 192000 bytes, so 100 ms come to 19200.
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyMicroseconds, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // Corked, the stream stays silent until setCorked(false). The two timing flags keep the
    // playback clock up to date, so playedMicroseconds() need not ask the server on each call.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                       PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    const int error = PulseStreamConnect::awaitReady(
        connection_, stream_, pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr),
        &detachCallbacks);
    if (error != 0) {
        return error;
    }
    // Set only once the stream is ready: a failure before that is returned from here and not
    // reported to the failure handler too.
    running_ = true;
    return 0;
}

void PulsePlaybackStream::stop() {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ == nullptr) {
        return;
    }
    // Cleared before disconnecting, so the end of the stream is not taken for a failure.
    running_ = false;
    dropDrain();
    detachCallbacks(stream_);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulsePlaybackStream::setCorked(bool corked) {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ == nullptr) {
        return;
    }
    // Waits for the server's answer, which the event thread has to deliver, so this must run on
    // another thread.
    connection_.waitFor(pa_stream_cork(stream_, corked ? 1 : 0, &signalMainloop, connection_.mainloop()));
    if (!corked) {
        // Queues audio at once instead of waiting for the next write request.
        writeAvailable();
    }
}

void PulsePlaybackStream::flush() {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ == nullptr) {
        return;
    }
    // The audio the drain was waiting for is about to be thrown away, so its callback is dropped
    // uncalled.
    dropDrain();
    connection_.waitFor(pa_stream_flush(stream_, &signalMainloop, connection_.mainloop()));
}

void PulsePlaybackStream::refill() {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ != nullptr) {
        writeAvailable();
    }
}

// Returns without waiting; `done` runs later on the event thread. It is never called when there is
// no stream, when the drain fails, or when stop(), flush() or another drain comes first.
void PulsePlaybackStream::drain(std::function<void()> done) {
    const PulseMainloopLock lock(connection_.mainloop());
    if (stream_ == nullptr) {
        return;
    }
    dropDrain();
    // A file shorter than the prebuffer would otherwise never start.
    if (pa_operation* trigger = pa_stream_trigger(stream_, nullptr, nullptr)) {
        // Nobody waits for the trigger; giving up the reference does not cancel it.
        pa_operation_unref(trigger);
    }
    drainOperation_ = pa_stream_drain(stream_, &PulsePlaybackStream::onDrained, this);
    if (drainOperation_ != nullptr) {
        // Stored after the request is made, which is early enough: the lock held here keeps
        // onDrained() from running in between.
        drainDone_ = std::move(done);
    }
}

void PulsePlaybackStream::dropDrain() {
    if (drainOperation_ != nullptr) {
        pa_operation_cancel(drainOperation_);
        pa_operation_unref(drainOperation_);
        drainOperation_ = nullptr;
    }
    drainDone_ = nullptr;
}

void PulsePlaybackStream::onDrained(pa_stream*, int success, void* self) {
    auto* owner = static_cast<PulsePlaybackStream*>(self);
    if (owner->drainOperation_ != nullptr) {
        pa_operation_unref(owner->drainOperation_);
        owner->drainOperation_ = nullptr;
    }
    // Taken out of the member before the call, so it runs at most once and is released even when
    // the drain failed.
    const std::function<void()> done = std::exchange(owner->drainDone_, nullptr);
    if (success != 0 && done) {
        done();
    }
}

// Gives 0 both without a stream and while the server has sent no timing data yet.
uint64_t PulsePlaybackStream::playedMicroseconds() {
    const PulseMainloopLock lock(connection_.mainloop());
    pa_usec_t played = 0;
    if (stream_ == nullptr || pa_stream_get_time(stream_, &played) < 0) {
        return 0;
    }
    return played;
}

// Needs the mainloop lock and an existing stream. Goes on until the server has no room or the fill
// handler has nothing to give.
void PulsePlaybackStream::writeAvailable() {
    size_t writable = pa_stream_writable_size(stream_);
    // The largest size_t is libpulse's error value, not an amount of room.
    while (writable > 0 && writable != static_cast<size_t>(-1)) {
        void* buffer = nullptr;
        size_t bytes = writable;
        if (pa_stream_begin_write(stream_, &buffer, &bytes) < 0 || buffer == nullptr || bytes == 0) {
            return;
        }
        const size_t frame = size_t{2} * channels_;
        // Only whole frames are offered and written, or the channels would shift. In stereo a
        // frame is 4 bytes: of a 1022-byte buffer 1020 are offered, and if the handler reports
        // 1019, then 1016 are written.
        const size_t filled =
            onFill_(std::span(static_cast<std::byte*>(buffer), bytes - bytes % frame)) / frame * frame;
        if (filled == 0) {
            // A buffer obtained from begin_write must be written or cancelled; with nothing to
            // play it is given back.
            pa_stream_cancel_write(stream_);
            return;
        }
        if (pa_stream_write(stream_, buffer, filled, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        writable = pa_stream_writable_size(stream_);
    }
}

void PulsePlaybackStream::onState(pa_stream* stream, void* self) {
    auto* owner = static_cast<PulsePlaybackStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (owner->running_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
        // Cleared first, so a stream reports its failure once.
        owner->running_ = false;
        const int error = pa_context_errno(owner->connection_.context());
        // The handler always gets a nonzero code, even when the context itself has no error to
        // show.
        owner->onFailure_(error != 0 ? error : PA_ERR_KILLED);
    }
    pa_threaded_mainloop_signal(owner->connection_.mainloop(), 0);
}

// Already under the mainloop lock, as libpulse callbacks are. The requested size is ignored
// because writeAvailable() asks for the current room itself.
void PulsePlaybackStream::onWrite(pa_stream*, size_t, void* self) {
    static_cast<PulsePlaybackStream*>(self)->writeAvailable();
}

} // namespace corvel
