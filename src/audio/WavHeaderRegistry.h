#pragma once

#include <cstdint>

namespace corvel {

// Open recording files whose RIFF sizes must be made final when the process is told to end.
// A signal handler can take no context, so this is a fixed table of atomics; `refreshAll` only
// uses atomics, fstat, pwrite and nanosleep and is safe inside a signal handler.
//
// Writers bracket every write with beginWrite/endWrite. `refreshAll` freezes each file first
// (waiting briefly for a write in flight), so no append lands after it took the size from disk:
// the header it writes matches the bytes on disk for as long as the process still runs.
class WavHeaderRegistry {
public:
    static constexpr int capacity = 16;
    static constexpr int headerSize = 44;

    // Returns a slot, or -1 when the table is full (the file then only gets its periodic refresh).
    static int add(int fd);
    static void remove(int slot);

    // False once the file was frozen: the process is ending and nothing more may be written.
    // A slot of -1 is never frozen.
    static bool beginWrite(int slot);
    static void endWrite(int slot);

    // Freezes every registered file and writes the data size found on disk, in whole frames,
    // into its header.
    static void refreshAll() noexcept;

    // Refreshes every header at normal exit and on SIGTERM, SIGINT and SIGHUP, then lets the
    // signal take its default course. Call once at start-up.
    static void installTerminationHandlers();

    // Writes the RIFF and data sizes of a 44-byte header; async-signal-safe.
    static bool writeSizes(int fd, uint32_t dataBytes) noexcept;

    // The data bytes a header may declare for a file of `fileBytes`: whole 16-bit frames after
    // the header, within the 32-bit limit of the format.
    static uint32_t dataBytesForFileSize(int64_t fileBytes) noexcept;
};

} // namespace corvel
