/*
 * Creates a mono 16-bit WAV file, appends samples at a tracked offset and brings the header sizes
 * up to date on request. The constructor writes a header for empty data and registers the
 * descriptor with WavHeaderRegistry. Appends and header refreshes then claim that slot around
 * their writes, so the termination handlers can wait for a write in flight and turn away later
 * ones. dataBytes_ decides both where the next append lands and which size the header declares.
 */
#include "audio/WavFileWriter.h"

#include "audio/WavHeaderRegistry.h"

#include <QFile>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvel {

namespace {

void put16(unsigned char* out, uint16_t value) {
    out[0] = static_cast<unsigned char>(value & 0xFFU);
    out[1] = static_cast<unsigned char>(value >> 8U);
}

void put32(unsigned char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>((value >> (8U * static_cast<unsigned>(i))) & 0xFFU);
    }
}

std::array<unsigned char, WavFileWriter::headerSize> canonicalHeader(int sampleRate) {
    std::array<unsigned char, WavFileWriter::headerSize> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own 8-byte prefix: 44 - 8 = 36 while there is no audio yet.
    put32(h.data() + 4, 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);                                     // fmt payload size
    put16(h.data() + 20, 1);                                      // PCM
    put16(h.data() + 22, 1);                                      // channels
    put32(h.data() + 24, static_cast<uint32_t>(sampleRate));      // sample rate
    put32(h.data() + 28, static_cast<uint32_t>(sampleRate) * 2U); // byte rate
    put16(h.data() + 32, 2);                                      // block align
    put16(h.data() + 34, 16);                                     // bits per sample
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, 0);
    return h;
}

// Repeats pwrite until the whole range is on its way, since one call may take only part of it. The
// position is passed each time, so the descriptor's own file offset plays no part. On failure,
// bytes already written stay in the file and the caller has to deal with them.
bool writeAll(int fd, const void* data, size_t size, off_t offset, int* error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        // Without this exit, a call that makes no progress would repeat forever.
        if (n == 0) {
            *error = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The registry function expects a whole file's size, so the header is added here and subtracted
// there: 3200 bytes go in as 3244 and come back as 3200. Data beyond the 32-bit format limit is
// capped at 4294967258.
uint32_t clampedSize(int64_t bytes) {
    return WavHeaderRegistry::dataBytesForFileSize(WavFileWriter::headerSize + bytes);
}

} // namespace

WavFileError::WavFileError(const QString& path, int code)
    : std::runtime_error(std::string("cannot create ") + QFile::encodeName(path).toStdString() + ": " +
                         std::strerror(code))
    , path_(path)
    , code_(code) {}

WavFileWriter::WavFileWriter(const QString& path, int sampleRate)
    : path_(path)
    , sampleRate_(sampleRate) {
    const QByteArray nativePath = QFile::encodeName(path);
    fd_ = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw WavFileError(path, errno);
    }
    const auto header = canonicalHeader(sampleRate);
    int error = 0;
    // The destructor does not run when a constructor throws, so the descriptor and the unfinished
    // file are cleaned up here. The error was saved before close and unlink could change errno.
    if (!writeAll(fd_, header.data(), header.size(), 0, &error)) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(nativePath.constData());
        throw WavFileError(path, error);
    }
    // A full table gives -1; beginWrite accepts that slot, so recording continues without the
    // refresh at termination.
    registrySlot_ = WavHeaderRegistry::add(fd_);
}

WavFileWriter::~WavFileWriter() {
    close();
}

int WavFileWriter::append(std::span<const int16_t> samples) {
    if (fd_ < 0) {
        return EBADF;
    }
    if (!WavHeaderRegistry::beginWrite(registrySlot_)) {
        // The process is ending and its header was made final: nothing may follow it.
        return ECANCELED;
    }
    // Counts only completed appends: after 1600 samples it is 44 + 3200 = 3244. A failed append
    // leaves it unchanged, so the next one overwrites the same place.
    const off_t offset = headerSize + dataBytes_;
    int error = 0;
    bool written = false;
    // WAV samples are little-endian, so on such a machine the memory can be written as it is;
    // otherwise each sample is split by hand, -2 becoming the bytes FE FF.
    if constexpr (std::endian::native == std::endian::little) {
        written = writeAll(fd_, samples.data(), samples.size_bytes(), offset, &error);
    } else {
        std::vector<unsigned char> bytes(samples.size_bytes());
        for (size_t i = 0; i < samples.size(); ++i) {
            put16(bytes.data() + 2 * i, static_cast<uint16_t>(samples[i]));
        }
        written = writeAll(fd_, bytes.data(), bytes.size(), offset, &error);
    }
    if (!written) {
        // A partial write would leave half a chunk; cut back so the data stays whole chunks.
        if (::ftruncate(fd_, offset) != 0) {
            // Nothing more to do: the next successful write starts at the same offset again.
        }
    } else {
        dataBytes_ += static_cast<int64_t>(samples.size_bytes());
    }
    // Needed after a failure too: a slot left in the writing state would refuse every later write
    // and make the termination refresh wait out its full limit.
    WavHeaderRegistry::endWrite(registrySlot_);
    return written ? 0 : error;
}

int WavFileWriter::refreshHeader() {
    if (fd_ < 0) {
        return EBADF;
    }
    if (!WavHeaderRegistry::beginWrite(registrySlot_)) {
        return 0; // made final by the termination handler
    }
    const bool done = WavHeaderRegistry::writeSizes(fd_, clampedSize(dataBytes_));
    const int error = done ? 0 : (errno != 0 ? errno : EIO);
    WavHeaderRegistry::endWrite(registrySlot_);
    return error;
}

void WavFileWriter::close() {
    if (fd_ < 0) {
        return;
    }
    refreshHeader();
    // The slot is freed before the descriptor is closed, because the system may give the same
    // number to another file, and a later refreshAll would then write sizes into that one.
    WavHeaderRegistry::remove(registrySlot_);
    registrySlot_ = -1;
    ::close(fd_);
    fd_ = -1;
}

} // namespace corvel
