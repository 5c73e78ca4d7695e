#include "notes/WavHeader.h"

namespace corvel {

namespace {

uint32_t littleEndian(QByteArrayView bytes, qsizetype at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

std::optional<WavHeader> WavHeader::parse(QByteArrayView bytes) {
    if (bytes.size() < 12 || bytes.first(4) != "RIFF" || bytes.sliced(8, 4) != "WAVE")
        return std::nullopt;
    WavHeader header;
    bool haveFormat = false;
    qsizetype p = 12;
    while (p + 8 <= bytes.size()) {
        const QByteArrayView id = bytes.sliced(p, 4);
        const uint32_t size = littleEndian(bytes, p + 4, 4);
        if (id == "fmt ") {
            if (p + 24 > bytes.size())
                return std::nullopt;
            const uint32_t tag = littleEndian(bytes, p + 8, 2);
            header.channels = int(littleEndian(bytes, p + 10, 2));
            header.sampleRate = int(littleEndian(bytes, p + 12, 4));
            const uint32_t bits = littleEndian(bytes, p + 22, 2);
            if ((tag != 1 && tag != 0xFFFE) || bits != 16 || header.channels < 1 || header.sampleRate < 1)
                return std::nullopt;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return std::nullopt;
            header.dataOffset = p + 8;
            header.declaredDataSize = size;
            return header;
        }
        p += 8 + qsizetype(size) + qsizetype(size % 2);
    }
    return std::nullopt;
}

int64_t WavHeader::dataSize(int64_t fileSize, const WavLayout::BytesAt& bytesAt) const {
    return WavLayout::dataBytes(dataOffset, declaredDataSize, fileSize, bytesPerFrame(), bytesAt);
}

double WavHeader::duration(int64_t fileSize, const WavLayout::BytesAt& bytesAt) const {
    const int64_t frames = dataSize(fileSize, bytesAt) / bytesPerFrame();
    return double(frames) / double(sampleRate);
}

} // namespace corvel
