/*
 * Builds small WAV files in memory, field by field, and writes or reads whole files on disk.
 * bytes() lays out the RIFF header, the format chunk, a data chunk with a fixed byte pattern and
 * then the trailer, with the derived header fields taken from blockAlign(). The fields go out
 * unchecked, so a test can describe a file whose header contradicts its contents.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>

namespace corvel::test {

// Hand-made WAV files, for the headers a recorder never writes: other formats, a killed writer's
// stale sizes, chunks after the data.
struct WavFixture {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 24000;
    uint16_t bitsPerSample = 16;
    // For the extensible tag: the sub-format's first two bytes (1 integer PCM, 3 float).
    uint16_t subFormat = 1;
    qint64 frames = 0;
    // The data size written into the header; -1 writes the true size.
    qint64 declaredDataSize = -1;
    // Bytes written after the data, as they are.
    QByteArray trailer;

    uint16_t blockAlign() const { return static_cast<uint16_t>(channels * bitsPerSample / 8); }
    qint64 dataBytes() const { return frames * blockAlign(); }

    QByteArray bytes() const {
        QByteArray format;
        appendLE<uint16_t>(format, formatTag);
        appendLE<uint16_t>(format, channels);
        appendLE<uint32_t>(format, sampleRate);
        appendLE<uint32_t>(format, sampleRate * blockAlign());
        appendLE<uint16_t>(format, blockAlign());
        appendLE<uint16_t>(format, bitsPerSample);
        if (formatTag == 0xFFFE) {
            // 22 counts the extension bytes after this field, 2 + 4 + 2 + 14, which makes the
            // format chunk 40 bytes long instead of 16.
            appendLE<uint16_t>(format, 22);
            appendLE<uint16_t>(format, bitsPerSample);
            appendLE<uint32_t>(format, 4);
            appendLE<uint16_t>(format, subFormat);
            format.append(QByteArray::fromHex("000000001000800000aa00389b71"));
        }
        QByteArray data(dataBytes(), Qt::Uninitialized);
        // The data starts 3, 10, 17 and repeats after 256 bytes, so a reader that begins one byte
        // off sees other values.
        for (qsizetype i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        }
        QByteArray out = "RIFF";
        appendLE<uint32_t>(out, 0);
        out += "WAVEfmt ";
        appendLE<uint32_t>(out, static_cast<uint32_t>(format.size()));
        out += format;
        out += "data";
        appendLE<uint32_t>(out, static_cast<uint32_t>(declaredDataSize < 0 ? data.size() : declaredDataSize));
        out += data;
        out += trailer;
        // Filled in last, once the length is known; the 8 bytes of tag and size do not count. It
        // follows the real length even when declaredDataSize is set.
        qToLittleEndian<uint32_t>(static_cast<uint32_t>(out.size() - 8), out.data() + 4);
        return out;
    }

    static QByteArray listChunk(const QByteArray& text) {
        QByteArray chunk = "LIST";
        appendLE<uint32_t>(chunk, static_cast<uint32_t>(text.size()));
        chunk += text;
        // The pad byte is not counted in the size: 5 bytes of text declare 5 and take up 14 with
        // the 8-byte chunk header.
        if (text.size() % 2 != 0) {
            chunk += '\0';
        }
        return chunk;
    }

    template <typename T>
    static void appendLE(QByteArray& out, T value) {
        char buffer[sizeof(T)];
        qToLittleEndian<T>(value, buffer);
        out.append(buffer, sizeof(T));
    }
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write fixture");
    }
}

// A file that cannot be opened and an empty one both come back as an empty array.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace corvel::test
