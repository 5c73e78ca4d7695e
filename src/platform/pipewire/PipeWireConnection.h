#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace corvel {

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
    // Null when no daemon answers; `error` is the errno then.
    static std::unique_ptr<PipeWireConnection> connect(int* error);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // Every audio sink and source node the daemon knows right now.
    std::vector<PipeWireNode> audioNodes();

    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return core_; }

private:
    PipeWireConnection(pw_thread_loop* loop, pw_context* context);

    pw_thread_loop* loop_;
    pw_context* context_;
    pw_core* core_ = nullptr;
};

} // namespace corvel
