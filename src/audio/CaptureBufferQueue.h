#pragma once

#include "audio/CaptureFormat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace corvel {

// Hands captured buffers from one capture thread to the recorder's mix thread without locks
// and without allocating: a ring of preallocated slots, one producer, one consumer. A buffer
// that does not fit is dropped whole and counted, so a stalled mix thread never blocks the
// sound server's thread.
class CaptureBufferQueue {
public:
    static constexpr size_t defaultSlotBytes = 16384;
    static constexpr size_t defaultSlotCount = 128;

    explicit CaptureBufferQueue(size_t slotBytes = defaultSlotBytes, size_t slotCount = defaultSlotCount);
    CaptureBufferQueue(const CaptureBufferQueue&) = delete;
    CaptureBufferQueue& operator=(const CaptureBufferQueue&) = delete;

    // Producer side. Splits on frame boundaries; false when the buffer was dropped.
    bool push(const CaptureFormat& format, std::span<const std::byte> bytes);

    // Consumer side: hands every queued buffer to `consume(format, bytes)` in order.
    template <typename Consume>
    size_t drain(Consume&& consume) {
        size_t count = 0;
        size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t head = head_.load(std::memory_order_acquire);
        while (tail != head) {
            const Slot& slot = slots_[tail % slotCount_];
            consume(slot.format, std::span<const std::byte>(slotData(tail), slot.bytes));
            ++tail;
            ++count;
            tail_.store(tail, std::memory_order_release);
        }
        return count;
    }

    // Consumer side: forgets everything queued.
    void clear();

    uint64_t droppedBuffers() const { return dropped_.load(std::memory_order_relaxed); }
    // Slots in use right now; exact only on the producer or consumer side.
    size_t queuedSlots() const {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }
    size_t slotBytes() const { return slotBytes_; }

private:
    struct Slot {
        CaptureFormat format;
        size_t bytes = 0;
    };

    const std::byte* slotData(size_t index) const {
        return storage_.get() + (index % slotCount_) * slotBytes_;
    }
    std::byte* slotData(size_t index) { return storage_.get() + (index % slotCount_) * slotBytes_; }

    size_t slotBytes_;
    size_t slotCount_;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<std::byte[]> storage_;
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
    std::atomic<uint64_t> dropped_{0};
};

} // namespace corvel
