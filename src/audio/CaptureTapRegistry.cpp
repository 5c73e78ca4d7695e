/*
 * Opens PulseAudio connections and keeps them in a map under numeric IDs, with mutex_ guarding the
 * map and the ID counter. createTap registers a connection once the default sink proves to have a
 * monitor source.
 */
#include "audio/CaptureTapRegistry.h"

#include "platform/pulse/PulseConnection.h"

namespace corvel {

CaptureTapRegistry::Created CaptureTapRegistry::createTap() {
    int status = 0;
    std::shared_ptr<PulseConnection> connection = PulseConnection::connect(QStringLiteral("Corvel"), &status);
    if (!connection) {
        return {0, status};
    }
    const auto server = connection->serverInfo();
    if (!server || server->defaultSinkName.isEmpty()) {
        // Zero status with tap 0 means the server answered but offers no usable sink; a failed
        // connection returns its own status.
        return {0, 0};
    }
    const auto sink = connection->sinkInfo(server->defaultSinkName);
    if (!sink || sink->monitorSourceName.isEmpty()) {
        return {0, 0};
    }
    // Locked after the server queries, so a slow server does not hold up lookups.
    const std::lock_guard lock(mutex_);
    const uint32_t id = nextID_++;
    taps_.emplace(id, std::move(connection));
    return {id, 0};
}

// Returns a shared pointer, so a caller's connection outlives destroyTap.
std::shared_ptr<PulseConnection> CaptureTapRegistry::connection(uint32_t tapID) const {
    const std::lock_guard lock(mutex_);
    const auto it = taps_.find(tapID);
    return it != taps_.end() ? it->second : nullptr;
}

bool CaptureTapRegistry::destroyTap(uint32_t tapID) {
    std::shared_ptr<PulseConnection> doomed;
    {
        const std::lock_guard lock(mutex_);
        const auto it = taps_.find(tapID);
        if (it == taps_.end()) {
            return false;
        }
        doomed = std::move(it->second);
        taps_.erase(it);
    }
    // The connection closes when its last user lets go, outside the lock.
    return true;
}

size_t CaptureTapRegistry::tapCount() const {
    const std::lock_guard lock(mutex_);
    return taps_.size();
}

} // namespace corvel
