#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace corvel {

// Decoded samples between the playback worker, which writes, and the sound server's thread, which
// only copies out. Fixed capacity; the lock is held only while samples are copied.
class PlaybackRing {
public:
    explicit PlaybackRing(size_t capacitySamples);

    // As many of `samples` as fit; how many that was.
    size_t write(std::span<const int16_t> samples);
    // Up to `out.size()` samples; how many that was.
    size_t read(std::span<int16_t> out);
    void clear();
    size_t available() const;
    size_t space() const;

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace corvel
