/*
 * Passes captured bytes between threads through a ring of fixed-size slots. push fills free slots
 * and then publishes them by advancing the head; the reading side frees slots by advancing the
 * tail. Both counters keep growing and are reduced modulo the slot count only to find a slot, so
 * head minus tail is the number in use.
 */
#include "audio/CaptureBufferQueue.h"

#include <algorithm>
#include <cstring>

namespace corvel {

CaptureBufferQueue::CaptureBufferQueue(size_t slotBytes, size_t slotCount)
    : slotBytes_(slotBytes)
    , slotCount_(slotCount)
    , slots_(std::make_unique<Slot[]>(slotCount))
    // Left untouched until written: the ring reserves room for a stalled mix thread, and a page the
    // capture never reaches costs no resident memory.
    , storage_(std::make_unique_for_overwrite<std::byte[]>(slotBytes * slotCount)) {}

bool CaptureBufferQueue::push(const CaptureFormat& format, std::span<const std::byte> bytes) {
    const auto frameBytes = static_cast<size_t>(format.bytesPerFrame());
    if (frameBytes == 0 || frameBytes > slotBytes_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Slots hold whole frames only. With 1000-byte slots and 6-byte frames, a slot takes 996
    // bytes; 2000 bytes are cut to 1998 and need 3 slots.
    const size_t perSlot = (slotBytes_ / frameBytes) * frameBytes;
    const size_t usable = (bytes.size() / frameBytes) * frameBytes;
    if (usable == 0) {
        return true;
    }
    const size_t needed = (usable + perSlot - 1) / perSlot;
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    // All or nothing: a buffer that doesn't fit entirely is refused and counted as one drop, so no
    // partial buffer is queued.
    if (slotCount_ - (head - tail) < needed) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    size_t offset = 0;
    for (size_t i = 0; i < needed; ++i) {
        const size_t take = std::min(perSlot, usable - offset);
        Slot& slot = slots_[(head + i) % slotCount_];
        slot.format = format;
        slot.bytes = take;
        std::memcpy(slotData(head + i), bytes.data() + offset, take);
        offset += take;
    }
    // The release store comes last, so a reader that acquires the new head sees the filled slots.
    head_.store(head + needed, std::memory_order_release);
    return true;
}

void CaptureBufferQueue::clear() {
    // Skips what was published when the head was read. It moves the tail, so it belongs to the
    // reading side, and it adds nothing to the drop count.
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
}

} // namespace corvel
