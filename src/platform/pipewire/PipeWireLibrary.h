#pragma once

#include "platform/OptionalLibrary.h"

#include <pipewire/pipewire.h>

#include <QString>

namespace corvel {

// The libpipewire functions of the fallback recorder, loaded on first use rather than linked into the
// program: only a recording through PipeWire (or the search for its devices) needs them, and an idle
// app held 0.4 MB of the library resident. PipeWire's method macros and SPA's inline helpers call
// through the objects the library gave, so they need no entry here. The library stays loaded for the
// life of the process. Thread-safe.
class PipeWireLibrary final {
public:
    // The loaded functions, or nullptr when the library or a function is missing (loadError() says
    // which).
    static const PipeWireLibrary* instance();
    static QString loadError();

    // What opening `soname` and finding every function there gave: an empty text when all were
    // found, else what was not (the check instance() makes of the library the headers describe).
    static QString check(const char* soname);

    decltype(&::pw_init) init = nullptr;
    decltype(&::pw_thread_loop_new) threadLoopNew = nullptr;
    decltype(&::pw_thread_loop_destroy) threadLoopDestroy = nullptr;
    decltype(&::pw_thread_loop_start) threadLoopStart = nullptr;
    decltype(&::pw_thread_loop_stop) threadLoopStop = nullptr;
    decltype(&::pw_thread_loop_lock) threadLoopLock = nullptr;
    decltype(&::pw_thread_loop_unlock) threadLoopUnlock = nullptr;
    decltype(&::pw_thread_loop_signal) threadLoopSignal = nullptr;
    decltype(&::pw_thread_loop_wait) threadLoopWait = nullptr;
    decltype(&::pw_thread_loop_timed_wait_full) threadLoopTimedWaitFull = nullptr;
    decltype(&::pw_thread_loop_get_time) threadLoopGetTime = nullptr;
    decltype(&::pw_thread_loop_get_loop) threadLoopGetLoop = nullptr;
    decltype(&::pw_context_new) contextNew = nullptr;
    decltype(&::pw_context_destroy) contextDestroy = nullptr;
    decltype(&::pw_context_connect) contextConnect = nullptr;
    decltype(&::pw_core_disconnect) coreDisconnect = nullptr;
    decltype(&::pw_proxy_destroy) proxyDestroy = nullptr;
    decltype(&::pw_properties_new) propertiesNew = nullptr;
    decltype(&::pw_properties_set) propertiesSet = nullptr;
    decltype(&::pw_stream_new) streamNew = nullptr;
    decltype(&::pw_stream_destroy) streamDestroy = nullptr;
    decltype(&::pw_stream_add_listener) streamAddListener = nullptr;
    decltype(&::pw_stream_connect) streamConnect = nullptr;
    decltype(&::pw_stream_disconnect) streamDisconnect = nullptr;
    decltype(&::pw_stream_get_state) streamGetState = nullptr;
    decltype(&::pw_stream_dequeue_buffer) streamDequeueBuffer = nullptr;
    decltype(&::pw_stream_queue_buffer) streamQueueBuffer = nullptr;

private:
    friend class OptionalLibrary<PipeWireLibrary>;

    PipeWireLibrary() = default;
    // Loads the library and every function; an empty text when all were found, else what was not.
    QString load();
    QString loadFrom(const char* soname);
};

} // namespace corvel
