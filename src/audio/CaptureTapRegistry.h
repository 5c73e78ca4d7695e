#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace corvel {

class PulseConnection;

// The system-audio taps of this process, by identifier. A tap is a live connection to the sound
// server through which the default output's monitor can be recorded; its identifier is the
// opaque handle that the permission probe hands to a recorder and a recorder hands back, so one
// connection serves many recordings. Thread-safe; `createTap` blocks on the server.
class CaptureTapRegistry {
public:
    struct Created {
        uint32_t tapID = 0; // 0 when no tap was made
        int status = 0;     // pulse error code; 0 with tapID 0 means the server has no output monitor
    };

    Created createTap();
    std::shared_ptr<PulseConnection> connection(uint32_t tapID) const;
    // False when no such tap exists.
    bool destroyTap(uint32_t tapID);
    size_t tapCount() const;

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<PulseConnection>> taps_;
    uint32_t nextID_ = 1;
};

} // namespace corvel
