#pragma once

#include <cstddef>

namespace corvel::bench {

// Measures how far the C heap (malloc and all built on it: operator new, Qt's containers, JSON
// documents) grows above its level at start(), across every thread. The process's resident-size
// high-water mark cannot show this: the allocator keeps freed pages, so a second decode reuses the
// first one's memory and adds nothing resident. A program that uses this counts every allocation
// while a measurement runs; measure outside the timed loop.
class HeapPeak {
public:
    static void start();
    // The highest number of bytes in use above the level at start(), up to now; stops counting.
    static std::size_t stop();
};

} // namespace corvel::bench
