#pragma once

#include <cstddef>
#include <functional>

namespace corvel {

// The two sources the user can mute separately.
enum class RecordingAudioSource {
    system,
    microphone,
};

inline size_t qHash(RecordingAudioSource source, size_t seed = 0) noexcept {
    return std::hash<int>{}(static_cast<int>(source)) ^ seed;
}

} // namespace corvel
