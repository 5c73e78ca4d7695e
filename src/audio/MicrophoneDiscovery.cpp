/*
 * Connects to the sound server on each call and lists the sources that are not monitors and have
 * channels; a failed connection looks the same as having no microphones.
 */
#include "audio/MicrophoneDiscovery.h"

#include "platform/pulse/PulseConnection.h"

namespace corvel {

std::vector<MicrophoneDiscovery::Device> MicrophoneDiscovery::availableDevices() {
    int status = 0;
    const auto connection = PulseConnection::connect(QStringLiteral("Corvel"), &status);
    if (!connection) {
        return {};
    }
    std::vector<Device> devices;
    for (const PulseSourceInfo& source : connection->sources()) {
        if (!source.isMonitor && source.channels > 0) {
            devices.push_back({{source.index, source.name}, source.description});
        }
    }
    return devices;
}

} // namespace corvel
