/*
 * Serves byte ranges of a recording's audio, opening the file and checking its header only when a
 * read first needs them. Each read obtains the position of the audio data, adds the caller's
 * offset and reads there. A found position is kept for the reader's lifetime, while a failed open
 * or header check is not remembered, so the next read tries again.
 */
#include "audio/LocalRecordingPCMReader.h"

#include "audio/PositionalRead.h"
#include "audio/WavLayout.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvel {

LocalRecordingPCMReader::LocalRecordingPCMReader(QString path, int sampleRate, int channels)
    : path_(std::move(path))
    , sampleRate_(sampleRate)
    , channels_(channels) {}

LocalRecordingPCMReader::~LocalRecordingPCMReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<QByteArray> LocalRecordingPCMReader::read(int64_t offset, int64_t count) {
    if (offset < 0 || count <= 0) {
        return std::nullopt;
    }
    const auto start = locateData();
    if (!start) {
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    const ssize_t n = PositionalRead::readFully(fd_, bytes.data(), static_cast<size_t>(count),
                                                static_cast<off_t>(*start + offset));
    // A short read counts as nothing: if 3200 bytes are asked for and only 3000 exist yet, the
    // caller gets none and can ask for the same range later.
    if (n != static_cast<ssize_t>(count)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<int64_t> LocalRecordingPCMReader::locateData() {
    if (dataStart_) {
        return dataStart_;
    }
    if (fd_ < 0) {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            return std::nullopt;
        }
    }
    std::vector<unsigned char> header(static_cast<size_t>(headerProbeBytes));
    const ssize_t n = PositionalRead::readFully(fd_, header.data(), header.size(), 0);
    if (n <= 0) {
        return std::nullopt;
    }
    // A file shorter than the probe leaves zero filling at the end, which must not be parsed as
    // header.
    header.resize(static_cast<size_t>(n));
    dataStart_ = dataStart(header, sampleRate_, channels_);
    return dataStart_;
}

std::optional<int64_t> LocalRecordingPCMReader::dataStart(std::span<const unsigned char> header,
                                                          int sampleRate, int channels) {
    const std::optional<WavLayout> layout = WavLayout::read(header);
    if (!layout ||
        (layout->formatTag != WavLayout::kIntegerPCMTag && layout->formatTag != WavLayout::kExtensibleTag) ||
        layout->channels != static_cast<uint32_t>(channels) ||
        layout->sampleRate != static_cast<uint32_t>(sampleRate) || layout->bitsPerSample != 16) {
        return std::nullopt;
    }
    return layout->dataOffset;
}

} // namespace corvel
