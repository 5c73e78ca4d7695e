#pragma once

#include "audio/WavLayout.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace corvel {

// The format and data chunk of a 16-bit PCM WAV file, read from its first bytes.
struct WavHeader {
    int sampleRate = 0;
    int channels = 0;
    int64_t dataOffset = 0;
    // As written; a recorder that stopped early leaves 0 or 0xFFFFFFFF here.
    uint32_t declaredDataSize = 0;

    // Nothing unless the bytes start a RIFF/WAVE file whose format is 16-bit PCM and whose data
    // chunk begins within them.
    static std::optional<WavHeader> parse(QByteArrayView bytes);

    // Audio bytes in a file of `fileSize`, in whole frames, by the rule every reader of recordings
    // shares (WavLayout::dataBytes): a killed recorder's file plays to its last frame.
    int64_t dataSize(int64_t fileSize, const WavLayout::BytesAt& bytesAt) const;
    int bytesPerFrame() const { return channels * 2; }
    double duration(int64_t fileSize, const WavLayout::BytesAt& bytesAt) const;
};

} // namespace corvel
