#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace corvel {

// What the first bytes of a RIFF/WAVE file say about it: the format of its samples and where its
// data chunk begins. One walk over the chunks that every reader of recordings shares, so all of
// them agree on which files are recordings. A plain value.
struct WavLayout {
    static constexpr uint16_t kIntegerPCMTag = 1;
    static constexpr uint16_t kExtensibleTag = 0xFFFE;

    uint16_t formatTag = 0;
    // For the extensible tag: whether the sub-format names integer PCM.
    bool pcmSubFormat = false;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // Position of the first audio byte.
    int64_t dataOffset = 0;
    // As written; a recorder that was killed leaves a size behind the bytes present, or 0.
    uint32_t declaredDataSize = 0;

    // Integer PCM: tag 1, or the extensible tag with the PCM sub-format.
    bool isIntegerPCM() const;
    // Integer PCM, one channel, 16 bits, two bytes a frame, any rate.
    bool isMono16BitPCM() const;

    // Nothing unless `header` starts a RIFF/WAVE file whose format chunk comes before its data
    // chunk and whose data chunk header lies within `header`.
    static std::optional<WavLayout> read(std::span<const unsigned char> header);

    // Whether the 8 bytes at the start of `bytes` are a chunk header: a printable four-letter
    // identifier and a size. The size is returned.
    static std::optional<uint32_t> chunkHeader(std::span<const unsigned char> bytes);

    // The 8 bytes at a position of the file, or nothing when they cannot be read there.
    using BytesAt = std::function<std::optional<std::array<unsigned char, 8>>(int64_t position)>;

    // Audio bytes of a data chunk starting at `dataOffset` in a file of `fileSize`, in whole frames
    // of `frameBytes`. The declared size counts only when a well-formed chunk lying within the file
    // follows it; otherwise the file ends with audio that a killed recorder wrote after its last
    // header update (or never updated: sizes 0 and 0xFFFFFFFF), and everything to the end counts.
    static int64_t dataBytes(int64_t dataOffset, uint32_t declaredSize, int64_t fileSize, int frameBytes,
                             const BytesAt& bytesAt);
};

} // namespace corvel
