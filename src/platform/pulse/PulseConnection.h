#pragma once

#include "platform/pulse/PulseAbort.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace corvel {

// What the sound server says about itself.
struct PulseServerInfo {
    QString serverName;
    QString defaultSinkName;
    QString defaultSourceName;
};

// One source of the sound server: a microphone, or the monitor of a sink (what it plays).
struct PulseSourceInfo {
    uint32_t index = 0;
    QString name;
    QString description;
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    bool isMonitor = false;
};

// One sink (output device) and the source that monitors what it plays.
struct PulseSinkInfo {
    uint32_t index = 0;
    QString name;
    QString monitorSourceName;
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
};

// A recording stream of some client: which source it records from, whether it is paused (corked)
// and the properties its client declared (application.process.id, application.process.binary,
// application.id, ...; string values only). Self-declared: any local process may claim any name.
struct PulseSourceOutputInfo {
    uint32_t index = 0;
    uint32_t sourceIndex = 0;
    uint32_t clientIndex = 0;
    bool corked = false;
    QHash<QString, QString> properties;
};

// Server events a capture cares about, delivered on the connection's own thread. The stream and
// client events come only after subscribeToInputStreams().
enum class PulseServerEvent {
    defaultsChanged,
    sourceAdded,
    sourceRemoved,
    connectionLost,
    sourceOutputChanged, // a recording stream appeared, changed (corked, moved) or went
    clientChanged,       // a client connected, changed or left
};

// A connection to a PulseAudio-protocol server (PulseAudio itself or PipeWire's pulse server)
// on its own event thread. Every call blocks until the server answers: call it from a worker
// thread, never from the UI thread. Thread-safe.
class PulseConnection {
public:
    // Connects without spawning a server. Null when no server answers; `error` is the pulse
    // error code then. When `abort` fires, the connection attempt and every later wait of the
    // connection end at once, as if the server had not answered.
    static std::unique_ptr<PulseConnection> connect(const QString& clientName, int* error,
                                                    std::shared_ptr<PulseAbort> abort = nullptr);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool isAlive() const;
    std::optional<PulseServerInfo> serverInfo();
    std::optional<PulseSourceInfo> sourceInfo(const QString& name);
    std::vector<PulseSourceInfo> sources();
    // Every source; none when the server does not answer (unlike sources(), which gives an empty
    // list then).
    std::optional<std::vector<PulseSourceInfo>> sourceList();
    std::optional<PulseSinkInfo> sinkInfo(const QString& name);
    // Every recording stream; none when the server does not answer.
    std::optional<std::vector<PulseSourceOutputInfo>> sourceOutputs();

    // Adds the recording-stream and client events to the ones delivered; false when the server
    // does not answer.
    bool subscribeToInputStreams();

    // Events arrive on the connection's thread; keep the handler short. Replaces any earlier one.
    void setEventHandler(std::function<void(PulseServerEvent)> handler);

    // For stream objects built on this connection.
    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }

    // Waits for an operation under the mainloop lock (which the caller holds); false when the
    // connection died meanwhile or the connection's abort fired.
    bool waitFor(pa_operation* operation);

    static QString errorText(int error);

private:
    PulseConnection(pa_threaded_mainloop* mainloop, pa_context* context, std::shared_ptr<PulseAbort> abort);
    bool isAborted() const { return abort_ && abort_->isFired(); }

    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, int type, uint32_t index, void* self);

    void deliver(PulseServerEvent event);

    pa_threaded_mainloop* mainloop_;
    pa_context* context_;
    std::shared_ptr<PulseAbort> abort_;
    std::mutex handlerMutex_;
    std::function<void(PulseServerEvent)> handler_;
};

} // namespace corvel
