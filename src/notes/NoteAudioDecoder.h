#pragma once

#include "notes/NoteAudioByteSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace corvel {

// Turns a note's audio file into signed 16-bit interleaved samples at the file's own rate, mono or
// stereo. Blocks on its byte source; lives on the playback worker.
class NoteAudioDecoder {
public:
    virtual ~NoteAudioDecoder() = default;

    // A 16-bit PCM WAV is read directly; anything else goes through FFmpeg. Throws
    // NotePlaybackFailure when the file is no audio this can play.
    static std::unique_ptr<NoteAudioDecoder> open(std::unique_ptr<NoteAudioByteSource> source);

    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // Seconds; 0 when the file does not tell.
    virtual double duration() const = 0;
    // Appends the next samples to `out`; false at the end of the audio.
    virtual bool decode(std::vector<int16_t>& out) = 0;
    // The next decode starts at exactly this frame (clamped to the audio).
    virtual void seek(int64_t frame) = 0;
    virtual NoteAudioByteSource& source() = 0;
};

} // namespace corvel
