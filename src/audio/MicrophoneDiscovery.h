#pragma once

#include "audio/AudioDeviceInfo.h"

#include <QString>

#include <vector>

namespace corvel {

// The microphones the sound server offers: its sources minus the monitors of its outputs.
class MicrophoneDiscovery {
public:
    struct Device {
        AudioDeviceInfo info;  // server index and source name
        QString localizedName; // the description the server shows to people

        bool operator==(const Device&) const = default;
    };

    // Blocks on the sound server: call it from a worker thread. Empty when no server answers.
    static std::vector<Device> availableDevices();
};

} // namespace corvel
