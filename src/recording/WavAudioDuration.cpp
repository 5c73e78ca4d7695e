#include "recording/WavAudioDuration.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace corvel::WavAudioDuration {
namespace {

constexpr qint64 kMaxChunksRead = 64;

quint32 readLE32(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

} // namespace

double seconds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        return 0;
    }
    std::optional<quint32> byteRate;
    std::optional<qint64> dataLength;
    qint64 position = 12;
    for (qint64 chunk = 0; chunk < kMaxChunksRead && (!byteRate || !dataLength); ++chunk) {
        if (!file.seek(position)) {
            break;
        }
        const QByteArray header = file.read(8);
        if (header.size() != 8) {
            break;
        }
        const quint32 size = readLE32(header.constData() + 4);
        if (header.startsWith("fmt ")) {
            const QByteArray format = file.read(std::min<quint32>(size, 16));
            if (format.size() < 12) {
                return 0;
            }
            byteRate = readLE32(format.constData() + 8);
        } else if (header.startsWith("data")) {
            // A recording cut short keeps a header written before its last appends: trust the file.
            const qint64 available = std::max<qint64>(0, file.size() - position - 8);
            dataLength = size == 0 || size == 0xFFFFFFFFU ? available : std::min<qint64>(size, available);
        }
        position += 8 + static_cast<qint64>(size) + (size % 2);
    }
    if (!byteRate || *byteRate == 0 || !dataLength) {
        return 0;
    }
    return static_cast<double>(*dataLength) / static_cast<double>(*byteRate);
}

} // namespace corvel::WavAudioDuration
