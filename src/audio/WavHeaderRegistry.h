#pragma once

#include <cstdint>

namespace corvel {

// Open recording files whose RIFF sizes must be made final when the process is told to end.
// A signal handler can take no context, so this is a fixed table of atomics; `refreshAll` only
// calls pwrite and is safe inside a signal handler.
class WavHeaderRegistry {
public:
    static constexpr int capacity = 16;

    // Returns a slot, or -1 when the table is full (the file then only gets its periodic refresh).
    static int add(int fd);
    static void setDataBytes(int slot, uint32_t dataBytes);
    static void remove(int slot);

    // Writes the current sizes into every registered file's header.
    static void refreshAll() noexcept;

    // Refreshes every header at normal exit and on SIGTERM, SIGINT and SIGHUP, then lets the
    // signal take its default course. Call once at start-up.
    static void installTerminationHandlers();

    // Writes the RIFF and data sizes of a 44-byte header; async-signal-safe.
    static bool writeSizes(int fd, uint32_t dataBytes) noexcept;
};

} // namespace corvel
