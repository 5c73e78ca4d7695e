#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvel {

// The bytes of one note's audio file, wherever they live. Reads block and run on the playback
// worker only; interrupt() may come from any thread.
class NoteAudioByteSource {
public:
    virtual ~NoteAudioByteSource() = default;

    // The whole file's size, when known.
    virtual std::optional<int64_t> size() = 0;
    // Up to `out.size()` bytes from `offset`; 0 at the end. Throws NotePlaybackFailure when the bytes
    // cannot be had, NotePlaybackInterrupted after interrupt().
    virtual size_t read(int64_t offset, std::span<std::byte> out) = 0;
    // Ends a read in progress and every later one; the owner drops the source after it.
    virtual void interrupt() {}
    // Ends a read in progress only: playback moved (a seek), later reads go on.
    virtual void cancelOutstanding() {}
    // Bytes of the file per second of audio, once the decoder knows, so a source that fetches ahead
    // can bound how far.
    virtual void setByteRate(double bytesPerSecond) { (void)bytesPerSecond; }
};

} // namespace corvel
