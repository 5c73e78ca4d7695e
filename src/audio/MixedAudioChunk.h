#pragma once

#include <cstdint>
#include <vector>

namespace corvel {

// One mix step's result: mono samples in time order and the peak level of each source.
struct MixedAudioChunk {
    std::vector<int16_t> samples;
    float systemLevel = 0.0F;
    float microphoneLevel = 0.0F;

    // No samples, both levels 0: nothing to write.
    static const MixedAudioChunk empty;

    bool isEmpty() const { return samples.empty(); }
    bool operator==(const MixedAudioChunk&) const = default;
};

} // namespace corvel
