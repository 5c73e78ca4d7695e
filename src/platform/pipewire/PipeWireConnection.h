#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace corvel {

class PipeWireLibrary;

// A node of the PipeWire graph that audio can be captured from or played to.
struct PipeWireNode {
    uint32_t id = 0;
    QString name;        // node.name, what streams target
    QString description; // node.description, what people see
    QString mediaClass;  // "Audio/Sink", "Audio/Source", ...
};

// A connection to the PipeWire daemon on its own event thread. Calls block until the daemon
// answers: call them from a worker thread. Thread-safe.
class PipeWireConnection {
public:
    // Null when no daemon answers, or ELIBACC in `error` when libpipewire cannot be loaded
    // (PipeWireLibrary::loadError() says why); `error` is the errno then.
    static std::unique_ptr<PipeWireConnection> connect(int* error);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // Every audio sink and source node the daemon knows right now.
    std::vector<PipeWireNode> audioNodes();

    // The functions of the library the connection was made with, for its streams.
    const PipeWireLibrary& library() const { return library_; }
    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return core_; }

private:
    PipeWireConnection(const PipeWireLibrary& library, pw_thread_loop* loop, pw_context* context);

    const PipeWireLibrary& library_;
    pw_thread_loop* loop_;
    pw_context* context_;
    pw_core* core_ = nullptr;
};

} // namespace corvel
