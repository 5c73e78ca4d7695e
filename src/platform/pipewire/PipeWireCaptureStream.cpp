/*
 * Records audio from a PipeWire node and passes the raw bytes to a handler. start() creates the
 * stream, offers one fixed format and blocks until the stream is streaming or has failed; stop(),
 * also run by the destructor, takes it apart. stream_, listener_ and running_ are changed under
 * the loop lock, which the loop's own thread holds while it dispatches state changes. Those
 * changes wake a waiting start() and, once running_ is set, report a failure. The connection is
 * held by reference and must outlive the stream.
 */
#include "platform/pipewire/PipeWireCaptureStream.h"

#include "platform/pipewire/PipeWireConnection.h"
#include "platform/pipewire/PipeWireLibrary.h"
#include "platform/pipewire/PipeWireLoopLock.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cerrno>

namespace corvel {

// PipeWire keeps pointers to both members while the listener is attached, so they live on the heap
// at a fixed address.
struct PipeWireCaptureStream::Listener {
    spa_hook hook{};
    pw_stream_events events{};
};

PipeWireCaptureStream::PipeWireCaptureStream(PipeWireConnection& connection, Target target,
                                             QString targetName, uint32_t sampleRate, uint32_t channels,
                                             DataHandler onData, FailureHandler onFailure,
                                             std::chrono::milliseconds linkTimeout)
    : connection_(connection)
    , target_(target)
    , targetName_(std::move(targetName))
    , sampleRate_(sampleRate)
    , channels_(channels)
    , onData_(std::move(onData))
    , onFailure_(std::move(onFailure))
    , linkTimeout_(linkTimeout) {}

PipeWireCaptureStream::~PipeWireCaptureStream() {
    stop();
}

int PipeWireCaptureStream::start() {
    const PipeWireLibrary& library = connection_.library();
    const PipeWireLoopLock lock(library, connection_.loop());
    // Starting a stream that already exists is a success and changes nothing.
    if (stream_ != nullptr) {
        return 0;
    }
    pw_properties* props = library.propertiesNew(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Communication", nullptr);
    if (target_ == Target::outputMonitor) {
        // Makes the stream record what a sink plays, instead of an input device.
        library.propertiesSet(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
    }
    if (!targetName_.isEmpty()) {
        library.propertiesSet(props, PW_KEY_TARGET_OBJECT, targetName_.toUtf8().constData());
    }
    // The stream takes over props, even when creation fails, so they are not freed here.
    stream_ = library.streamNew(connection_.core(), "Corvel recording", props);
    if (stream_ == nullptr) {
        return -errno;
    }
    listener_ = std::make_unique<Listener>();
    listener_->events.version = PW_VERSION_STREAM_EVENTS;
    listener_->events.process = &PipeWireCaptureStream::onProcess;
    // A lambda without captures converts to the C callback. It passes the states on as int, which
    // keeps the PipeWire enums out of the header.
    listener_->events.state_changed = [](void* self, pw_stream_state oldState, pw_stream_state state,
                                         const char* error) {
        onStateChanged(self, static_cast<int>(oldState), static_cast<int>(state), error);
    };
    library.streamAddListener(stream_, &listener_->hook, &listener_->events, this);

    // The format description is built inside this array, so the array must stay alive until
    // streamConnect has returned.
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    builder.data = buffer;
    builder.size = sizeof(buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = sampleRate_;
    info.channels = channels_;
    if (channels_ == 2) {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    } else {
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    }
    // A single format is offered, so the handler can count on float samples at the rate and
    // channel count asked for.
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // MAP_BUFFERS makes the sample memory readable through the data pointer. RT_PROCESS has
    // onProcess called directly from PipeWire's realtime thread, so onData_ must neither block nor
    // take long.
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    int result = library.streamConnect(stream_, SPA_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1);
    if (result >= 0) {
        result = waitUntilLinked();
    }
    if (result < 0) {
        // The hook goes before the stream and the listener's memory. running_ is still false here,
        // so a failed start is reported by its result alone and not through onFailure_ as well.
        spa_hook_remove(&listener_->hook);
        library.streamDisconnect(stream_);
        library.streamDestroy(stream_);
        stream_ = nullptr;
        listener_.reset();
        return result;
    }
    // From here on a lost stream is reported through onFailure_.
    running_ = true;
    return 0;
}

int PipeWireCaptureStream::waitUntilLinked() {
    // A connected stream is not yet recording: only once the session manager linked it to its
    // target and the graph runs it does audio flow. Until then "started" would be a guess.
    const PipeWireLibrary& library = connection_.library();
    // The deadline is an absolute time, so state changes that wake the loop below do not extend
    // the wait. The default of 10 seconds is passed as 10,000,000,000 nanoseconds.
    timespec deadline{};
    library.threadLoopGetTime(connection_.loop(), &deadline,
                              std::chrono::duration_cast<std::chrono::nanoseconds>(linkTimeout_).count());
    while (true) {
        const char* error = nullptr;
        switch (library.streamGetState(stream_, &error)) {
        case PW_STREAM_STATE_STREAMING:
            return 0;
        case PW_STREAM_STATE_ERROR:
            return -EIO;
        case PW_STREAM_STATE_UNCONNECTED:
            return -ENOTCONN;
        default:
            break;
        }
        // Must be called with the loop lock held. The wait releases it, so the loop thread can
        // deliver events, and takes it again before returning; a change between the check above
        // and the wait therefore cannot be missed.
        if (library.threadLoopTimedWaitFull(connection_.loop(), &deadline) == -ETIMEDOUT) {
            return -ETIMEDOUT;
        }
    }
}

void PipeWireCaptureStream::stop() {
    const PipeWireLibrary& library = connection_.library();
    const PipeWireLoopLock lock(library, connection_.loop());
    if (stream_ == nullptr) {
        return;
    }
    // Clearing the flag and removing the hook come before the disconnect, which would otherwise be
    // reported as a failure of the stream.
    running_ = false;
    spa_hook_remove(&listener_->hook);
    library.streamDisconnect(stream_);
    library.streamDestroy(stream_);
    stream_ = nullptr;
    listener_.reset();
}

void PipeWireCaptureStream::onProcess(void* self) {
    auto* owner = static_cast<PipeWireCaptureStream*>(self);
    const PipeWireLibrary& library = owner->connection_.library();
    pw_buffer* buffer = library.streamDequeueBuffer(owner->stream_);
    // No buffer is ready, so this cycle delivers nothing.
    if (buffer == nullptr) {
        return;
    }
    const spa_buffer* data = buffer->buffer;
    // Interleaved audio arrives in a single data block, so only the first is read.
    if (data->n_datas > 0 && data->datas[0].data != nullptr && data->datas[0].chunk != nullptr) {
        const spa_chunk* chunk = data->datas[0].chunk;
        const auto* bytes = static_cast<const std::byte*>(data->datas[0].data) + chunk->offset;
        const uint32_t size = std::min(chunk->size, data->datas[0].maxsize - chunk->offset);
        if (size > 0) {
            // The span points into PipeWire's memory and is valid only until the buffer is queued
            // again below.
            owner->onData_(std::span(bytes, size));
        }
    }
    // Each dequeued buffer goes back, even one without data; otherwise the stream would run out of
    // buffers.
    library.streamQueueBuffer(owner->stream_, buffer);
}

void PipeWireCaptureStream::onStateChanged(void* self, int, int state, const char* error) {
    auto* owner = static_cast<PipeWireCaptureStream*>(self);
    // Wakes a start waiting for the stream to be linked.
    owner->connection_.library().threadLoopSignal(owner->connection_.loop(), false);
    if (owner->running_ && state == PW_STREAM_STATE_ERROR) {
        // Cleared before the handler runs, so a stream that first fails and then disconnects is
        // reported once.
        owner->running_ = false;
        owner->onFailure_(error != nullptr ? QString::fromUtf8(error) : QStringLiteral("stream error"));
    } else if (owner->running_ && state == PW_STREAM_STATE_UNCONNECTED) {
        owner->running_ = false;
        owner->onFailure_(QStringLiteral("stream disconnected"));
    }
}

} // namespace corvel
