/*
 * Walks the chunks at the start of a WAV file to find the sample format and the first audio byte,
 * and works out how much audio the file holds. read works on a span already in memory and stops at
 * the data chunk header, so the audio itself need not be loaded. dataBytes then weighs the
 * declared size against the real file size, looking through a callback for a chunk behind the
 * audio.
 */
#include "audio/WavLayout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvel {

namespace {

// Reads a little-endian number of at most 4 bytes; the bytes 10 00 00 00 give 16. Returns nothing
// if the span ends before the number does.
std::optional<uint32_t> uintAt(std::span<const unsigned char> bytes, size_t position, size_t width) {
    if (position + width > bytes.size()) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value |= static_cast<uint32_t>(bytes[position + i]) << (8U * i);
    }
    return value;
}

bool textAt(std::span<const unsigned char> bytes, size_t position, const char (&text)[5]) {
    return position + 4 <= bytes.size() && std::memcmp(bytes.data() + position, text, 4) == 0;
}

// Does no bounds check: the caller must have made sure that 4 bytes are present at the position.
bool isAsciiIdentifier(std::span<const unsigned char> bytes, size_t position) {
    for (size_t i = 0; i < 4; ++i) {
        if (bytes[position + i] > 0x7F) {
            return false;
        }
    }
    return true;
}

// Stricter than the ASCII test above, since it may be looking at audio: zero bytes from silence
// pass there but fail here. The caller checks the length.
bool isPrintableIdentifier(std::span<const unsigned char> bytes) {
    for (size_t i = 0; i < 4; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

// The tail of KSDATAFORMAT_SUBTYPE_PCM after its first two bytes (which repeat the format tag 1).
constexpr std::array<unsigned char, 14> kPCMSubFormatTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool hasPCMSubFormat(std::span<const unsigned char> bytes, size_t fmtBody, uint32_t fmtSize) {
    // cbSize (2), valid bits (2), channel mask (4), then the 16-byte sub-format GUID.
    constexpr size_t kSubFormatOffset = 24;
    // The sub-format ends 40 bytes into the chunk body, so both the declared chunk size and the
    // bytes at hand must reach that far.
    if (fmtSize < kSubFormatOffset + 16 || fmtBody + kSubFormatOffset + 16 > bytes.size()) {
        return false;
    }
    const size_t guid = fmtBody + kSubFormatOffset;
    return bytes[guid] == 0x01 && bytes[guid + 1] == 0x00 &&
           std::memcmp(bytes.data() + guid + 2, kPCMSubFormatTail.data(), kPCMSubFormatTail.size()) == 0;
}

} // namespace

bool WavLayout::isIntegerPCM() const {
    return formatTag == kIntegerPCMTag || (formatTag == kExtensibleTag && pcmSubFormat);
}

bool WavLayout::isMono16BitPCM() const {
    return isIntegerPCM() && channels == 1 && bitsPerSample == 16 && blockAlign == 2;
}

std::optional<WavLayout> WavLayout::read(std::span<const unsigned char> header) {
    if (!textAt(header, 0, "RIFF") || !textAt(header, 8, "WAVE")) {
        return std::nullopt;
    }
    WavLayout layout;
    bool hasFormat = false;
    // The first chunk follows "RIFF", the size and "WAVE", 12 bytes in all. In a canonical file
    // the format chunk starts here, the data chunk at 12 + 8 + 16 = 36 and the audio at 44.
    size_t p = 12;
    while (true) {
        // Also ends the walk: p grows by at least 8 each round, so it either meets a data chunk or
        // runs out of header.
        if (p + 8 > header.size() || !isAsciiIdentifier(header, p)) {
            return std::nullopt;
        }
        const uint32_t size = *uintAt(header, p + 4, 4);
        if (textAt(header, p, "data")) {
            if (!hasFormat) {
                return std::nullopt;
            }
            layout.dataOffset = static_cast<int64_t>(p + 8);
            layout.declaredDataSize = size;
            return layout;
        }
        if (textAt(header, p, "fmt ")) {
            const size_t body = p + 8;
            const auto tag = uintAt(header, body, 2);
            const auto channels = uintAt(header, body + 2, 2);
            const auto rate = uintAt(header, body + 4, 4);
            const auto align = uintAt(header, body + 12, 2);
            const auto bits = uintAt(header, body + 14, 2);
            // A format chunk cut off by the end of the span leaves some of these values empty, and
            // the file is then rejected.
            if (size < 16 || !tag || !channels || !rate || !align || !bits) {
                return std::nullopt;
            }
            layout.formatTag = static_cast<uint16_t>(*tag);
            layout.channels = static_cast<uint16_t>(*channels);
            layout.sampleRate = *rate;
            layout.blockAlign = static_cast<uint16_t>(*align);
            layout.bitsPerSample = static_cast<uint16_t>(*bits);
            layout.pcmSubFormat = layout.formatTag == kExtensibleTag && hasPCMSubFormat(header, body, size);
            hasFormat = true;
        }
        // Chunks are padded to an even length that the size field leaves out: a size of 5 advances
        // p by 8 + 5 + 1 = 14.
        p += 8 + static_cast<size_t>(size) + (size % 2);
    }
}

std::optional<uint32_t> WavLayout::chunkHeader(std::span<const unsigned char> bytes) {
    if (bytes.size() < 8 || !isPrintableIdentifier(bytes)) {
        return std::nullopt;
    }
    return uintAt(bytes, 4, 4);
}

int64_t WavLayout::dataBytes(int64_t dataOffset, uint32_t declaredSize, int64_t fileSize, int frameBytes,
                             const BytesAt& bytesAt) {
    const int64_t available = std::max<int64_t>(0, fileSize - dataOffset);
    // Drops an incomplete last frame: 10 bytes in frames of 4 count as 8. A frame size of zero or
    // less leaves the count unchanged and avoids a division by zero.
    const auto wholeFrames = [frameBytes](int64_t bytes) {
        return frameBytes > 0 ? bytes - bytes % frameBytes : bytes;
    };
    const int64_t declared = declaredSize;
    // Covers a size never filled in (0) and one that reaches or passes the end of the file, such
    // as 0xFFFFFFFF.
    if (declared <= 0 || declared >= available) {
        return wholeFrames(available);
    }
    const int64_t next = dataOffset + declared + declared % 2;
    if (next + 8 > fileSize || !bytesAt) {
        return wholeFrames(available);
    }
    const std::optional<std::array<unsigned char, 8>> header = bytesAt(next);
    if (!header) {
        return wholeFrames(available);
    }
    const std::optional<uint32_t> size = chunkHeader(*header);
    // With audio at 44, 3200 declared bytes and a file of 3278, a chunk at 3244 with size 26 ends
    // exactly at 3278 and confirms the declared size. One byte more and everything after the
    // header, 3234 bytes, would count as audio.
    if (!size || next + 8 + static_cast<int64_t>(*size) > fileSize) {
        return wholeFrames(available);
    }
    return wholeFrames(declared);
}

} // namespace corvel
