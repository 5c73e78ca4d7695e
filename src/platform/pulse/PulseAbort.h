#pragma once

#include <atomic>
#include <mutex>

struct pa_threaded_mainloop;

namespace corvel {

// Ends the waits of the sound-server connections that share it, from any thread: a connection
// waiting for a server that stopped answering (frozen, or stopped with SIGSTOP) gives up at once
// instead of after libpulse's own reply timeout, so whoever owns it can go (at quit, say). Once
// fired, the connections sharing it neither connect nor wait again.
class PulseAbort {
public:
    PulseAbort() = default;
    PulseAbort(const PulseAbort&) = delete;
    PulseAbort& operator=(const PulseAbort&) = delete;

    void fire();
    bool isFired() const { return fired_.load(); }

    // For connections: the mainloop whose waits a fire must wake. One at a time; `attach` on a
    // fired abort returns false.
    bool attach(pa_threaded_mainloop* mainloop);
    void detach(pa_threaded_mainloop* mainloop);

private:
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    pa_threaded_mainloop* mainloop_ = nullptr;
};

} // namespace corvel
