/*
 * Accepts a parsed WAV layout only if it is 16-bit integer PCM, and derives data size and length
 * from it.
 */
#include "notes/WavHeader.h"

#include <limits>
#include <span>

namespace corvel {

std::optional<WavHeader> WavHeader::parse(QByteArrayView bytes) {
    const std::optional<WavLayout> layout = WavLayout::read(
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<size_t>(bytes.size())));
    // The rate is checked against the int range because it is narrowed below.
    if (!layout || !layout->isIntegerPCM() || layout->bitsPerSample != 16 || layout->channels < 1 ||
        layout->sampleRate < 1 ||
        layout->sampleRate > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    WavHeader header;
    header.channels = layout->channels;
    header.sampleRate = static_cast<int>(layout->sampleRate);
    header.dataOffset = layout->dataOffset;
    header.declaredDataSize = layout->declaredDataSize;
    return header;
}

int64_t WavHeader::dataSize(int64_t fileSize, const WavLayout::BytesAt& bytesAt) const {
    return WavLayout::dataBytes(dataOffset, declaredDataSize, fileSize, bytesPerFrame(), bytesAt);
}

// Expects a header from parse(): both divisions need a channel count and sample rate of at least
// 1.
double WavHeader::duration(int64_t fileSize, const WavLayout::BytesAt& bytesAt) const {
    const int64_t frames = dataSize(fileSize, bytesAt) / bytesPerFrame();
    return double(frames) / double(sampleRate);
}

} // namespace corvel
