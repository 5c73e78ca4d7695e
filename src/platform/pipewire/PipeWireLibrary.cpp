/*
 * Opens libpipewire at run time and fills the object's function pointers from it, so that the
 * program starts without the library installed. The shared object comes from OptionalLibrary, and
 * load() and check() both end in loadFrom(), which does the work and reports in words what went
 * wrong. An empty text is the sign of success throughout.
 */
#include "platform/pipewire/PipeWireLibrary.h"

#include "platform/DynamicLibrary.h"

#include <QStringList>

namespace corvel {

namespace {

// The soname of the API version the headers describe.
constexpr const char* kLibrary = "libpipewire-" PW_API_VERSION ".so.0";

} // namespace

const PipeWireLibrary* PipeWireLibrary::instance() {
    return OptionalLibrary<PipeWireLibrary>::instance();
}

QString PipeWireLibrary::loadError() {
    return OptionalLibrary<PipeWireLibrary>::loadError();
}

// Tries the load on a local object and drops its pointers afterwards, so the shared object behind
// instance() is not touched.
QString PipeWireLibrary::check(const char* soname) {
    PipeWireLibrary library;
    return library.loadFrom(soname);
}

// Binds the load to the soname built from PW_API_VERSION, since the pointer types are taken from
// the headers of that same version.
QString PipeWireLibrary::load() {
    return loadFrom(kLibrary);
}

// The pointers may be used only after an empty result: when a function is missing, those that were
// found stay set beside the ones that were not.
QString PipeWireLibrary::loadFrom(const char* soname) {
    // Never closed: the thread loop of a connection runs code from it until the process ends.
    const DynamicLibrary library(soname);
    if (!library.isOpen()) {
        return library.error();
    }
    // Gathers the missing names over the whole pass, so that one message lists them together.
    // Nothing but care ties a symbol's text to its member: a wrong name that exists in the library
    // would be called with another function's signature.
    QStringList missing;
    library.resolve("pw_init", init, missing);
    library.resolve("pw_thread_loop_new", threadLoopNew, missing);
    library.resolve("pw_thread_loop_destroy", threadLoopDestroy, missing);
    library.resolve("pw_thread_loop_start", threadLoopStart, missing);
    library.resolve("pw_thread_loop_stop", threadLoopStop, missing);
    library.resolve("pw_thread_loop_lock", threadLoopLock, missing);
    library.resolve("pw_thread_loop_unlock", threadLoopUnlock, missing);
    library.resolve("pw_thread_loop_signal", threadLoopSignal, missing);
    library.resolve("pw_thread_loop_wait", threadLoopWait, missing);
    library.resolve("pw_thread_loop_timed_wait_full", threadLoopTimedWaitFull, missing);
    library.resolve("pw_thread_loop_get_time", threadLoopGetTime, missing);
    library.resolve("pw_thread_loop_get_loop", threadLoopGetLoop, missing);
    library.resolve("pw_context_new", contextNew, missing);
    library.resolve("pw_context_destroy", contextDestroy, missing);
    library.resolve("pw_context_connect", contextConnect, missing);
    library.resolve("pw_core_disconnect", coreDisconnect, missing);
    library.resolve("pw_proxy_destroy", proxyDestroy, missing);
    library.resolve("pw_properties_new", propertiesNew, missing);
    library.resolve("pw_properties_set", propertiesSet, missing);
    library.resolve("pw_stream_new", streamNew, missing);
    library.resolve("pw_stream_destroy", streamDestroy, missing);
    library.resolve("pw_stream_add_listener", streamAddListener, missing);
    library.resolve("pw_stream_connect", streamConnect, missing);
    library.resolve("pw_stream_disconnect", streamDisconnect, missing);
    library.resolve("pw_stream_get_state", streamGetState, missing);
    library.resolve("pw_stream_dequeue_buffer", streamDequeueBuffer, missing);
    library.resolve("pw_stream_queue_buffer", streamQueueBuffer, missing);
    if (!missing.isEmpty()) {
        return QStringLiteral("libpipewire lacks ") + missing.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace corvel
