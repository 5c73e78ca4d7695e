/*
 * Passes samples through a circular buffer kept as a read index and a fill count, from which the
 * write position is derived. Nothing waits for room or data: a short return count tells the
 * caller.
 */
#include "notes/PlaybackRing.h"

#include <algorithm>

namespace corvel {

PlaybackRing::PlaybackRing(size_t capacitySamples)
    : samples_(capacitySamples) {}

size_t PlaybackRing::write(std::span<const int16_t> samples) {
    const std::lock_guard lock(mutex_);
    const size_t capacity = samples_.size();
    const size_t n = std::min(samples.size(), capacity - count_);
    // A block that crosses the end is copied in two pieces. With capacity 8, head 5 and count 2
    // the tail is 7, so of four samples one lands at index 7 and three from index 0.
    const size_t tail = (head_ + count_) % capacity;
    const size_t first = std::min(n, capacity - tail);
    std::copy_n(samples.begin(), first, samples_.begin() + static_cast<ptrdiff_t>(tail));
    std::copy_n(samples.begin() + static_cast<ptrdiff_t>(first), n - first, samples_.begin());
    count_ += n;
    return n;
}

size_t PlaybackRing::read(std::span<int16_t> out) {
    const std::lock_guard lock(mutex_);
    const size_t capacity = samples_.size();
    const size_t n = std::min(out.size(), count_);
    const size_t first = std::min(n, capacity - head_);
    std::copy_n(samples_.begin() + static_cast<ptrdiff_t>(head_), first, out.begin());
    std::copy_n(samples_.begin(), n - first, out.begin() + static_cast<ptrdiff_t>(first));
    head_ = (head_ + n) % capacity;
    count_ -= n;
    return n;
}

// Old samples stay in memory; the zero count makes them unreadable.
void PlaybackRing::clear() {
    const std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
}

size_t PlaybackRing::available() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

size_t PlaybackRing::space() const {
    const std::lock_guard lock(mutex_);
    return samples_.size() - count_;
}

} // namespace corvel
