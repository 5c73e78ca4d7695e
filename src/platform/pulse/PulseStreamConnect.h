#pragma once

struct pa_stream;

namespace corvel {

class PulseConnection;

// The end of starting a record or playback stream, shared by both: after `pa_stream_connect_*`
// (whose result is `connectResult`), waits until the stream is ready. Call it with the
// connection's mainloop lock held. On failure the stream's callbacks are detached with
// `detachCallbacks`, the stream is released and `stream` set to null; the pulse error code is
// returned (never 0). 0 means ready.
namespace PulseStreamConnect {

int awaitReady(PulseConnection& connection, pa_stream*& stream, int connectResult,
               void (*detachCallbacks)(pa_stream*));

} // namespace PulseStreamConnect
} // namespace corvel
