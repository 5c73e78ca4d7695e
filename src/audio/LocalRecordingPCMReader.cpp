#include "audio/LocalRecordingPCMReader.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvel {

namespace {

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

bool isAsciiIdentifier(std::span<const unsigned char> bytes, size_t position) {
    for (size_t i = 0; i < 4; ++i) {
        if (bytes[position + i] > 0x7F) {
            return false;
        }
    }
    return true;
}

// Reads until `count` bytes or end of file; a short result means the file holds no more yet.
ssize_t preadFully(int fd, void* buffer, size_t count, off_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, out + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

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
    const ssize_t n =
        preadFully(fd_, bytes.data(), static_cast<size_t>(count), static_cast<off_t>(*start + offset));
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
    const ssize_t n = preadFully(fd_, header.data(), header.size(), 0);
    if (n <= 0) {
        return std::nullopt;
    }
    header.resize(static_cast<size_t>(n));
    dataStart_ = dataStart(header, sampleRate_, channels_);
    return dataStart_;
}

std::optional<int64_t> LocalRecordingPCMReader::dataStart(std::span<const unsigned char> header,
                                                          int sampleRate, int channels) {
    if (!textAt(header, 0, "RIFF") || !textAt(header, 8, "WAVE")) {
        return std::nullopt;
    }
    bool formatAccepted = false;
    size_t p = 12;
    while (true) {
        if (p + 4 > header.size() || !isAsciiIdentifier(header, p)) {
            return std::nullopt;
        }
        const auto size = uintAt(header, p + 4, 4);
        if (!size) {
            return std::nullopt;
        }
        if (textAt(header, p, "data")) {
            return formatAccepted ? std::optional<int64_t>(static_cast<int64_t>(p + 8)) : std::nullopt;
        }
        if (textAt(header, p, "fmt ")) {
            const auto tag = uintAt(header, p + 8, 2);
            const auto channelCount = uintAt(header, p + 10, 2);
            const auto rate = uintAt(header, p + 12, 4);
            const auto bits = uintAt(header, p + 22, 2);
            if (!tag || !channelCount || !rate || !bits || (*tag != 1 && *tag != 0xFFFE) ||
                *channelCount != static_cast<uint32_t>(channels) ||
                *rate != static_cast<uint32_t>(sampleRate) || *bits != 16) {
                return std::nullopt;
            }
            formatAccepted = true;
        }
        p += 8 + static_cast<size_t>(*size) + (*size % 2);
    }
}

} // namespace corvel
