/*
 * Turns the asynchronous connect of a Pulse stream into a blocking call, with one release path for
 * a refused connect and for a stream that goes bad while waiting.
 */
#include "platform/pulse/PulseStreamConnect.h"

#include "platform/pulse/PulseConnection.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace corvel::PulseStreamConnect {
namespace {

int release(PulseConnection& connection, pa_stream*& stream, void (*detachCallbacks)(pa_stream*)) {
    int error = pa_context_errno(connection.context());
    // The stream can go bad with no error recorded in the context; the substitute keeps 0 reserved
    // for ready.
    if (error == 0) {
        error = PA_ERR_NOENTITY;
    }
    detachCallbacks(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    return error;
}

} // namespace

int awaitReady(PulseConnection& connection, pa_stream*& stream, int connectResult,
               void (*detachCallbacks)(pa_stream*)) {
    if (connectResult < 0) {
        return release(connection, stream, detachCallbacks);
    }
    while (true) {
        // Read before the first wait, so an earlier change is not missed, and again after every
        // wake-up.
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            return 0;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            return release(connection, stream, detachCallbacks);
        }
        // Woken by the stream's state callback, which signals the mainloop.
        pa_threaded_mainloop_wait(connection.mainloop());
    }
}

} // namespace corvel::PulseStreamConnect
