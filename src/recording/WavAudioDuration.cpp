/*
 * Computes the length of an integer PCM WAV file from its header and data size, without decoding
 * samples. A result of 0 means the file could not be opened or its layout was not usable.
 */
#include "recording/WavAudioDuration.h"

#include "audio/LocalRecordingPCMReader.h"
#include "audio/WavLayout.h"

#include <QFile>

#include <array>
#include <optional>
#include <span>

namespace corvel::WavAudioDuration {

double seconds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray head = file.read(LocalRecordingPCMReader::headerProbeBytes);
    const std::optional<WavLayout> layout = WavLayout::read(std::span(
        reinterpret_cast<const unsigned char*>(head.constData()), static_cast<size_t>(head.size())));
    // The zero checks also protect the division at the end.
    if (!layout || !layout->isIntegerPCM() || layout->blockAlign == 0 || layout->sampleRate == 0) {
        return 0;
    }
    // A failed seek or a read of fewer than 8 bytes gives nothing, so partly filled bytes are not
    // passed on.
    const auto bytesAt = [&file](int64_t position) -> std::optional<std::array<unsigned char, 8>> {
        std::array<unsigned char, 8> bytes{};
        if (!file.seek(position) ||
            file.read(reinterpret_cast<char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
            return std::nullopt;
        }
        return bytes;
    };
    // A recording cut short keeps a header written before its last appends: the shared rule counts
    // its audio to the end of the file.
    const int64_t dataBytes = WavLayout::dataBytes(layout->dataOffset, layout->declaredDataSize, file.size(),
                                                   layout->blockAlign, bytesAt);
    // With 192000 data bytes, 48000 frames per second and 2 bytes per frame, this is 192000 /
    // 96000 = 2 seconds.
    return static_cast<double>(dataBytes) /
           (static_cast<double>(layout->sampleRate) * static_cast<double>(layout->blockAlign));
}

} // namespace corvel::WavAudioDuration
