/*
 * Turns libpulse's asynchronous, callback-based API into blocking calls. A query takes the
 * mainloop lock, starts an operation with a Reply on its own stack and sleeps in waitFor(); the
 * callback fills the Reply on the event thread and signals the mainloop to wake it. Server events
 * go the other way: the context and subscription callbacks translate them and deliver() passes
 * them to the handler. The mainloop lock guards the context and replies, while the handler has a
 * mutex of its own.
 */
#include "platform/pulse/PulseConnection.h"

#include "platform/pulse/PulseMainloopLock.h"
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <pulse/thread-mainloop.h>

namespace corvel {

namespace {

// Collects what the callbacks of one query report. It lives on the stack of the querying method,
// so the operation must be finished or cancelled before that method returns. A query fills only
// its own field and leaves the others empty.
struct Reply {
    PulseConnection* connection;
    std::vector<PulseSourceInfo> sources;
    std::optional<PulseServerInfo> server;
    std::optional<PulseSinkInfo> sink;
    std::vector<PulseSourceOutputInfo> sourceOutputs;
};

QString text(const char* value) {
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

PulseSourceInfo sourceFrom(const pa_source_info& info) {
    PulseSourceInfo source;
    source.index = info.index;
    source.name = text(info.name);
    source.description = text(info.description);
    source.sampleRate = info.sample_spec.rate;
    source.channels = info.sample_spec.channels;
    // Compared with PA_INVALID_INDEX and not with zero, because 0 is a valid sink index: the
    // monitor of sink 0 has 0 here.
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    return source;
}

// Runs once per source with eol 0, then a last time with eol nonzero and no source, which only
// signals. Each signal wakes waitFor(), which looks at the operation's state again and sleeps on
// while it is still running. The event thread holds the mainloop lock during callbacks, so the
// waiter never sees a half-written reply.
void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* reply = static_cast<Reply*>(userdata);
    if (eol == 0 && info != nullptr) {
        reply->sources.push_back(sourceFrom(*info));
    }
    pa_threaded_mainloop_signal(reply->connection->mainloop(), 0);
}

// Comes once per query and has no end marker; a null info means failure and leaves the reply
// without a server.
void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* reply = static_cast<Reply*>(userdata);
    if (info != nullptr) {
        reply->server = PulseServerInfo{text(info->server_name), text(info->default_sink_name),
                                        text(info->default_source_name)};
    }
    pa_threaded_mainloop_signal(reply->connection->mainloop(), 0);
}

// A name the server does not know brings only the call with eol nonzero, so the reply's sink stays
// unset.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* reply = static_cast<Reply*>(userdata);
    if (eol == 0 && info != nullptr) {
        reply->sink = PulseSinkInfo{info->index, text(info->name), text(info->monitor_source_name),
                                    info->sample_spec.rate, info->sample_spec.channels};
    }
    pa_threaded_mainloop_signal(reply->connection->mainloop(), 0);
}

void onSourceOutputInfo(pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
    auto* reply = static_cast<Reply*>(userdata);
    if (eol == 0 && info != nullptr) {
        PulseSourceOutputInfo output;
        output.index = info->index;
        output.sourceIndex = info->source;
        output.clientIndex = info->client;
        output.corked = info->corked != 0;
        // The iterator keeps its place in this pointer and must start from null.
        void* state = nullptr;
        while (const char* key = pa_proplist_iterate(info->proplist, &state)) {
            // The lookup gives null for a value that is not valid text; such a property is left
            // out.
            if (const char* value = pa_proplist_gets(info->proplist, key)) {
                output.properties.insert(QString::fromUtf8(key), QString::fromUtf8(value));
            }
        }
        reply->sourceOutputs.push_back(std::move(output));
    }
    pa_threaded_mainloop_signal(reply->connection->mainloop(), 0);
}

// Completes operations that carry no data. The success argument is not looked at: waitFor() judges
// by the operation's state.
void signalMainloop(pa_context*, int, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

} // namespace

std::unique_ptr<PulseConnection> PulseConnection::connect(const QString& clientName, int* error,
                                                          std::shared_ptr<PulseAbort> abort) {
    if (abort && abort->isFired()) {
        *error = PA_ERR_KILLED;
        return nullptr;
    }
    pa_threaded_mainloop* mainloop = pa_threaded_mainloop_new();
    if (mainloop == nullptr) {
        *error = PA_ERR_INTERNAL;
        return nullptr;
    }
    pa_context* context =
        pa_context_new(pa_threaded_mainloop_get_api(mainloop), clientName.toUtf8().constData());
    if (context == nullptr) {
        pa_threaded_mainloop_free(mainloop);
        *error = PA_ERR_INTERNAL;
        return nullptr;
    }
    // From here the connection owns the mainloop and the context, and its destructor releases both
    // on every early return; before this point they are released by hand.
    std::unique_ptr<PulseConnection> connection(new PulseConnection(mainloop, context, abort));
    // Catches an abort that fired after the check at the top. Once attached, a later fire can wake
    // the waits below.
    if (abort && !abort->attach(mainloop)) {
        *error = PA_ERR_KILLED;
        return nullptr;
    }
    // Set before connecting, so that no state change goes by without waking the loop below.
    pa_context_set_state_callback(context, &PulseConnection::onContextState, connection.get());
    if (pa_threaded_mainloop_start(mainloop) < 0) {
        *error = PA_ERR_INTERNAL;
        return nullptr;
    }
    // Declared after the connection, so an early return unlocks first and only then runs the
    // destructor, which has to stop the event thread without holding this lock.
    const PulseMainloopLock lock(mainloop);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = pa_context_errno(context);
        return nullptr;
    }
    // State and abort are tested under the lock before each sleep, and the sleep itself releases
    // the lock, so a signal cannot slip in between test and wait.
    while (true) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *error = pa_context_errno(context);
            // A null connection must not come with error 0, which means success in libpulse.
            if (*error == 0) {
                *error = PA_ERR_CONNECTIONREFUSED;
            }
            return nullptr;
        }
        if (connection->isAborted()) {
            *error = PA_ERR_KILLED;
            return nullptr;
        }
        pa_threaded_mainloop_wait(mainloop);
    }
    // The lambda narrows the event type to int, which lets the header declare onSubscription
    // without including libpulse's headers.
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self) {
            onSubscription(c, static_cast<int>(type), index, self);
        },
        connection.get());
    pa_operation* subscribe = pa_context_subscribe(
        context,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
        &signalMainloop, mainloop);
    connection->waitFor(subscribe);
    *error = 0;
    return connection;
}

PulseConnection::PulseConnection(pa_threaded_mainloop* mainloop, pa_context* context,
                                 std::shared_ptr<PulseAbort> abort)
    : mainloop_(mainloop)
    , context_(context)
    , abort_(std::move(abort)) {}

PulseConnection::~PulseConnection() {
    // Before the mainloop lock: a fire holds the abort's lock while it takes the mainloop's.
    if (abort_) {
        abort_->detach(mainloop_);
    }
    pa_threaded_mainloop_lock(mainloop_);
    // Disconnecting moves the context to the terminated state, which would reach onContextState()
    // and deliver connectionLost for a deliberate close. Clearing the callbacks first prevents
    // that.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(mainloop_);
    // Stopping joins the event thread, which needs the mainloop lock to finish, so the lock must
    // be released before. For the same reason a connection must not be destroyed from its own
    // event handler.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

bool PulseConnection::isAlive() const {
    const PulseMainloopLock lock(mainloop_);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// Takes over the caller's reference to the operation and drops it on every path. A null operation
// counts as a failure, so the result of a pa_context_* call can be passed straight in.
bool PulseConnection::waitFor(pa_operation* operation) {
    if (operation == nullptr) {
        return false;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (pa_context_get_state(context_) != PA_CONTEXT_READY || isAborted()) {
            // Cancelling keeps the callback from running later, when the Reply it points to is
            // gone from the caller's stack.
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
            return false;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
    // An operation can also stop running because it was cancelled, for instance when the context
    // went down; only a completed one counts.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

std::optional<PulseServerInfo> PulseConnection::serverInfo() {
    Reply reply{this, {}, std::nullopt, std::nullopt, {}};
    const PulseMainloopLock lock(mainloop_);
    if (!waitFor(pa_context_get_server_info(context_, &onServerInfo, &reply))) {
        return std::nullopt;
    }
    return reply.server;
}

// An unknown name still completes the operation but adds no source, so the empty list is tested as
// well. The caller cannot tell an unknown name from a server that did not answer.
std::optional<PulseSourceInfo> PulseConnection::sourceInfo(const QString& name) {
    Reply reply{this, {}, std::nullopt, std::nullopt, {}};
    const PulseMainloopLock lock(mainloop_);
    if (!waitFor(
            pa_context_get_source_info_by_name(context_, name.toUtf8().constData(), &onSourceInfo, &reply)) ||
        reply.sources.empty()) {
        return std::nullopt;
    }
    return reply.sources.front();
}

// Folds a failed query into an empty list; use sourceList() where the difference matters.
std::vector<PulseSourceInfo> PulseConnection::sources() {
    return sourceList().value_or(std::vector<PulseSourceInfo>{});
}

std::optional<std::vector<PulseSourceInfo>> PulseConnection::sourceList() {
    Reply reply{this, {}, std::nullopt, std::nullopt, {}};
    const PulseMainloopLock lock(mainloop_);
    if (!waitFor(pa_context_get_source_info_list(context_, &onSourceInfo, &reply))) {
        return std::nullopt;
    }
    return reply.sources;
}

std::optional<PulseSinkInfo> PulseConnection::sinkInfo(const QString& name) {
    Reply reply{this, {}, std::nullopt, std::nullopt, {}};
    const PulseMainloopLock lock(mainloop_);
    if (!waitFor(
            pa_context_get_sink_info_by_name(context_, name.toUtf8().constData(), &onSinkInfo, &reply))) {
        return std::nullopt;
    }
    return reply.sink;
}

std::optional<std::vector<PulseSourceOutputInfo>> PulseConnection::sourceOutputs() {
    Reply reply{this, {}, std::nullopt, std::nullopt, {}};
    const PulseMainloopLock lock(mainloop_);
    if (!waitFor(pa_context_get_source_output_info_list(context_, &onSourceOutputInfo, &reply))) {
        return std::nullopt;
    }
    // A member of a local is not moved implicitly on return; without the move the whole list would
    // be copied.
    return std::move(reply.sourceOutputs);
}

bool PulseConnection::subscribeToInputStreams() {
    const PulseMainloopLock lock(mainloop_);
    // A new subscription replaces the earlier one on the server, so the server and source bits
    // that connect() asked for are repeated here.
    const auto mask =
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE |
                                            PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_CLIENT);
    return waitFor(pa_context_subscribe(context_, mask, &signalMainloop, mainloop_));
}

void PulseConnection::setEventHandler(std::function<void(PulseServerEvent)> handler) {
    const std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

QString PulseConnection::errorText(int error) {
    return QString::fromUtf8(pa_strerror(error));
}

// Copies the handler under its mutex and calls it outside, so a handler may replace itself without
// deadlock. In return, a handler just replaced may still be running when setEventHandler()
// returns. It runs on the event thread, where this class's blocking queries must not be called.
void PulseConnection::deliver(PulseServerEvent event) {
    std::function<void(PulseServerEvent)> handler;
    {
        const std::lock_guard lock(handlerMutex_);
        handler = handler_;
    }
    if (handler) {
        handler(event);
    }
}

// Signals on every state change, since both connect() and waitFor() sleep until the state moves.
// During connect() no handler is set yet, so a failed attempt delivers to nobody and is reported
// through its error code.
void PulseConnection::onContextState(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        connection->deliver(PulseServerEvent::connectionLost);
    }
    pa_threaded_mainloop_signal(connection->mainloop_, 0);
}

void PulseConnection::onSubscription(pa_context*, int type, uint32_t, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    // The type packs the kind of object and what happened to it into one number: 0x21 splits into
    // facility 1, a source, and kind 0x20, removed, giving sourceRemoved. A changed source, 0x11,
    // matches no branch and is dropped.
    const auto facility = static_cast<unsigned>(type) & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = static_cast<unsigned>(type) & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        connection->deliver(PulseServerEvent::defaultsChanged);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_NEW) {
        connection->deliver(PulseServerEvent::sourceAdded);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        connection->deliver(PulseServerEvent::sourceRemoved);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
        connection->deliver(PulseServerEvent::sourceOutputChanged);
    } else if (facility == PA_SUBSCRIPTION_EVENT_CLIENT) {
        connection->deliver(PulseServerEvent::clientChanged);
    }
}

} // namespace corvel
