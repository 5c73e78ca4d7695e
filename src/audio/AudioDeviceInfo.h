#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>

namespace corvel {

// An audio device named in a recording session: the sound server's index and the device's name.
struct AudioDeviceInfo {
    uint32_t id = 0;
    QString name;

    bool operator==(const AudioDeviceInfo&) const = default;
};

inline size_t qHash(const AudioDeviceInfo& device, size_t seed = 0) noexcept {
    return qHashMulti(seed, device.id, device.name);
}

} // namespace corvel
