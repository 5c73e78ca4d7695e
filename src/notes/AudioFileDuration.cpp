/*
 * Measures an audio file by trying the WAV header in its first 64 KiB and, if that doesn't parse,
 * FFmpeg. A NoteFileError on the way gives 0 without trying FFmpeg.
 */
#include "notes/AudioFileDuration.h"

#include "notes/FfmpegLibrary.h"
#include "notes/NoteFileError.h"
#include "notes/NoteFiles.h"
#include "notes/WavHeader.h"

#include <QFile>

#include <array>
#include <cmath>

namespace corvel::AudioFileDuration {

namespace {

double probedSeconds(const QString& path) {
    const FfmpegLibrary* const ffmpeg = FfmpegLibrary::instance();
    if (ffmpeg == nullptr) {
        return 0;
    }
    AVFormatContext* context = nullptr;
    // FFmpeg frees the context itself when opening fails, so there is nothing to close on this
    // path.
    if (ffmpeg->formatOpenInput(&context, QFile::encodeName(path).constData(), nullptr, nullptr) != 0)
        return 0;
    double seconds = 0;
    // The duration counts units of AV_TIME_BASE, a millionth of a second: 2500000 gives 2.5.
    if (ffmpeg->formatFindStreamInfo(context, nullptr) >= 0 && context->duration != AV_NOPTS_VALUE &&
        context->duration > 0)
        seconds = double(context->duration) / AV_TIME_BASE;
    ffmpeg->formatCloseInput(&context);
    return std::isfinite(seconds) ? seconds : 0;
}

// Opens the file anew for each call and treats a short read as no answer, so a position in the
// last seven bytes gives none.
std::optional<std::array<unsigned char, 8>> bytesAt(const QString& path, int64_t position) {
    QFile file(path);
    std::array<unsigned char, 8> bytes{};
    if (!file.open(QIODevice::ReadOnly) || !file.seek(position) ||
        file.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

double seconds(const QString& path) {
    try {
        const QByteArray head = NoteFiles::readBytes(path, 65536);
        // The header is parsed from the head alone; the callback lets the calculation read at
        // positions beyond it.
        if (const std::optional<WavHeader> wav = WavHeader::parse(head))
            return wav->duration(NoteFiles::metadata(path).size,
                                 [&path](int64_t position) { return bytesAt(path, position); });
    } catch (const NoteFileError&) {
        return 0;
    }
    return probedSeconds(path);
}

} // namespace corvel::AudioFileDuration
