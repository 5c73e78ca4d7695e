/*
 * Serves WAV samples through the NoteAudioDecoder interface, owning the byte source and keeping
 * its position as a frame number.
 */
#pragma once

#include "notes/NoteAudioDecoder.h"
#include "notes/WavHeader.h"

#include <array>
#include <optional>

namespace corvel {

// A 16-bit PCM WAV read straight from its bytes; seeks are exact by arithmetic.
class WavAudioDecoder final : public NoteAudioDecoder {
public:
    WavAudioDecoder(std::unique_ptr<NoteAudioByteSource> source, const WavHeader& header);

    int sampleRate() const override { return header_.sampleRate; }
    int channels() const override { return outputChannels_; }
    double duration() const override;
    bool decode(std::vector<int16_t>& out) override;
    void seek(int64_t frame) override;
    NoteAudioByteSource& source() override { return *source_; }

private:
    std::optional<std::array<unsigned char, 8>> bytesAt(int64_t position);

    // Must stay declared before frames_, whose initializer already reads through it.
    std::unique_ptr<NoteAudioByteSource> source_;
    WavHeader header_;
    int outputChannels_;
    // Total frames; decode() lowers it when the data ends early, so duration() can shrink during
    // playback.
    int64_t frames_;
    int64_t nextFrame_ = 0;
    std::vector<std::byte> buffer_;
};

} // namespace corvel
