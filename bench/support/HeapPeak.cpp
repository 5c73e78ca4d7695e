#include "HeapPeak.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>

// glibc's own entry points, which the counting wrappers below forward to. The wrappers replace the C
// library's malloc family for the whole program (an executable's definitions come first in symbol
// lookup), so allocations made inside Qt are seen too.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> inUse{0}; // bytes allocated minus bytes freed since start()
std::atomic<std::int64_t> peak{0};

void add(std::int64_t bytes) {
    if (!counting.load(std::memory_order_relaxed) || bytes == 0)
        return;
    const std::int64_t now = inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t highest = peak.load(std::memory_order_relaxed);
    while (now > highest && !peak.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
    }
}

std::int64_t sizeOf(void* pointer) {
    return pointer != nullptr ? static_cast<std::int64_t>(malloc_usable_size(pointer)) : 0;
}

void* counted(void* pointer) {
    add(sizeOf(pointer));
    return pointer;
}

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    return counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    return counted(__libc_calloc(count, size));
}

void* realloc(void* pointer, std::size_t size) noexcept {
    const std::int64_t before = sizeOf(pointer);
    void* moved = __libc_realloc(pointer, size);
    if (moved != nullptr || size == 0)
        add(sizeOf(moved) - before);
    return moved;
}

void free(void* pointer) noexcept {
    add(-sizeOf(pointer));
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr && size != 0)
        return 12; // ENOMEM
    *result = counted(pointer);
    return 0;
}

} // extern "C"

namespace corvel::bench {

void HeapPeak::start() {
    counting.store(false);
    inUse.store(0);
    peak.store(0);
    counting.store(true);
}

std::size_t HeapPeak::stop() {
    counting.store(false);
    return static_cast<std::size_t>(peak.load());
}

} // namespace corvel::bench
