/*
 * Sets up a connection to the PipeWire daemon with a loop thread of its own, and lists the audio
 * devices. connect() builds the loop, the context and the core in that order, and the destructor
 * undoes them in reverse after stopping the thread. Once the thread runs, calls on PipeWire
 * objects need the loop lock. audioNodes() makes the asynchronous registry look synchronous:
 * callbacks on the loop thread fill a Listing while the caller waits for the daemon's final
 * answer.
 */
#include "platform/pipewire/PipeWireConnection.h"

#include "platform/pipewire/PipeWireLoopLock.h"

#include <pipewire/pipewire.h>

#include <cerrno>
#include <mutex>

namespace corvel {

namespace {

// Later connections skip the call, and threads that connect at the same time wait until the first
// has finished it.
void initialiseOnce(const PipeWireLibrary& library) {
    static std::once_flag once;
    std::call_once(once, [&library] { library.init(nullptr, nullptr); });
}

// Shared between the waiting caller and the callbacks. The loop lock guards it, and it lives on
// the caller's stack, so the hooks must be removed before it goes.
struct Listing {
    const PipeWireLibrary* library = nullptr;
    pw_thread_loop* loop = nullptr;
    std::vector<PipeWireNode> nodes;
    int pendingSeq = 0;
    bool done = false;
    bool failed = false;
};

// A missing dictionary and a missing key both give an empty string.
QString property(const spa_dict* props, const char* key) {
    const char* value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* listing = static_cast<Listing*>(data);
    if (std::string_view(type) != PW_TYPE_INTERFACE_Node) {
        return;
    }
    const QString mediaClass = property(props, PW_KEY_MEDIA_CLASS);
    // The match is exact: application streams such as "Stream/Output/Audio" are left out. The
    // properties are copied because they are valid only during the callback.
    if (mediaClass == QLatin1String("Audio/Sink") || mediaClass == QLatin1String("Audio/Source")) {
        listing->nodes.push_back(
            {id, property(props, PW_KEY_NODE_NAME), property(props, PW_KEY_NODE_DESCRIPTION), mediaClass});
    }
}

void onCoreDone(void* data, uint32_t id, int seq) {
    auto* listing = static_cast<Listing*>(data);
    // The sequence number ties the answer to our own sync; a reply to another one is ignored.
    if (id == PW_ID_CORE && seq == listing->pendingSeq) {
        listing->done = true;
        listing->library->threadLoopSignal(listing->loop, false);
    }
}

void onCoreError(void* data, uint32_t id, int, int, const char*) {
    auto* listing = static_cast<Listing*>(data);
    // Only an error on the core itself ends the listing; errors on other objects do not.
    if (id == PW_ID_CORE) {
        listing->failed = true;
        listing->library->threadLoopSignal(listing->loop, false);
    }
}

} // namespace

// Writes *error on every path, 0 on success, so the pointer must not be null.
std::unique_ptr<PipeWireConnection> PipeWireConnection::connect(int* error) {
    const PipeWireLibrary* const library = PipeWireLibrary::instance();
    if (library == nullptr) {
        *error = ELIBACC;
        return nullptr;
    }
    initialiseOnce(*library);
    pw_thread_loop* loop = library->threadLoopNew("corvel-pipewire", nullptr);
    if (loop == nullptr) {
        *error = ENOMEM;
        return nullptr;
    }
    pw_context* context = library->contextNew(library->threadLoopGetLoop(loop), nullptr, 0);
    if (context == nullptr) {
        // No connection object owns the loop yet, so it is freed by hand. From the constructor
        // call on, the destructor does the cleaning up.
        library->threadLoopDestroy(loop);
        *error = ENOMEM;
        return nullptr;
    }
    std::unique_ptr<PipeWireConnection> connection(new PipeWireConnection(*library, loop, context));
    if (library->threadLoopStart(loop) < 0) {
        *error = EIO;
        return nullptr;
    }
    // Declared after connection, so a failed return releases the lock before the destructor runs:
    // stopping the thread while holding it would deadlock.
    const PipeWireLoopLock lock(*library, loop);
    connection->core_ = library->contextConnect(context, nullptr, 0);
    if (connection->core_ == nullptr) {
        *error = errno != 0 ? errno : ECONNREFUSED;
        return nullptr;
    }
    *error = 0;
    return connection;
}

PipeWireConnection::PipeWireConnection(const PipeWireLibrary& library, pw_thread_loop* loop,
                                       pw_context* context)
    : library_(library)
    , loop_(loop)
    , context_(context) {}

PipeWireConnection::~PipeWireConnection() {
    // Stopping the thread first means that no callback can run during the teardown. The context
    // uses the loop, so the loop goes last.
    library_.threadLoopStop(loop_);
    if (core_ != nullptr) {
        library_.coreDisconnect(core_);
    }
    library_.contextDestroy(context_);
    library_.threadLoopDestroy(loop_);
}

// PipeWire's method macros expand to C casts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"

std::vector<PipeWireNode> PipeWireConnection::audioNodes() {
    // Declared before the lock, so it outlives the locked section in which callbacks may write to
    // it.
    Listing listing;
    listing.library = &library_;
    listing.loop = loop_;
    const PipeWireLoopLock lock(library_, loop_);
    pw_registry* registry = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (registry == nullptr) {
        return {};
    }
    pw_registry_events registryEvents{};
    registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents.global = &onGlobal;
    spa_hook registryListener{};
    pw_registry_add_listener(registry, &registryListener, &registryEvents, &listing);

    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = &onCoreDone;
    coreEvents.error = &onCoreError;
    spa_hook coreListener{};
    pw_core_add_listener(core_, &coreListener, &coreEvents, &listing);

    // The daemon handles requests in order, so its answer to this sync arrives after the existing
    // nodes have been announced. The lock is still held, so onCoreDone cannot run before
    // pendingSeq is stored.
    listing.pendingSeq = pw_core_sync(core_, PW_ID_CORE, 0);
    while (!listing.done && !listing.failed) {
        // Releases the lock while waiting, which lets the callbacks run. The loop checks the flags
        // again because a wake-up may be meant for another waiter.
        library_.threadLoopWait(loop_);
    }
    spa_hook_remove(&coreListener);
    spa_hook_remove(&registryListener);
    library_.proxyDestroy(reinterpret_cast<pw_proxy*>(registry));
    // After a core error this holds just the nodes seen so far, possibly none.
    return listing.nodes;
}

#pragma GCC diagnostic pop

} // namespace corvel
