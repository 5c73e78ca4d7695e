/*
 * Reads a recording twice: once for its format and PCM length, then from first byte to last for
 * its digest. The format is checked before hashing starts, so an unsuitable file fails without the
 * cost of a full read.
 */
#include "finalization/RecordingFileFacts.h"

#include "api/APIError.h"
#include "audio/LocalRecordingPCMReader.h"
#include "audio/WavLayout.h"
#include "finalization/LocalAudioRelease.h"
#include "platform/Sha256Digest.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvel {

namespace {

APIError wrongFormat() {
    return APIError::malformedResponse(QStringLiteral("Repair requires mono Int16 PCM WAV"));
}

// Closes the file when the job ends, however it ends.
struct FileCloser {
    // Built only after the open has succeeded, so the destructor closes without a check.
    int fd;
    ~FileCloser() { ::close(fd); }
};

} // namespace

RecordingFileFacts RecordingFileFacts::read(const QString& path, const CancellationToken& token) {
    const std::optional<qint64> pcmBytes = LocalAudioRelease::comparablePCMByteCount(path);
    if (!pcmBytes) {
        throw wrongFormat();
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw APIError::malformedResponse(QStringLiteral("Recording file cannot be read"));
    }
    const FileCloser closer{fd};

    std::vector<unsigned char> header(static_cast<size_t>(LocalRecordingPCMReader::headerProbeBytes));
    const ssize_t headerBytes = ::pread(fd, header.data(), header.size(), 0);
    const std::optional<WavLayout> layout =
        headerBytes > 0 ? WavLayout::read({header.data(), static_cast<size_t>(headerBytes)}) : std::nullopt;
    // A zero sample rate is refused here because the duration below divides by it.
    if (!layout || !layout->isMono16BitPCM() || layout->sampleRate == 0) {
        throw wrongFormat();
    }

    Sha256Digest digest;
    std::vector<unsigned char> piece(static_cast<size_t>(kHashPieceBytes));
    qint64 size = 0;
    while (true) {
        // `size` is both the next read position and the running total, so the reported size counts
        // exactly the bytes that were hashed.
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(size));
        if (n < 0) {
            // An interrupted read has not moved `size`, so the same piece is read again.
            if (errno == EINTR) {
                continue;
            }
            throw APIError::malformedResponse(QStringLiteral("Recording file cannot be read"));
        }
        if (n == 0) {
            break;
        }
        token.throwIfCancelled();
        digest.add(piece.data(), static_cast<size_t>(n));
        size += n;
    }

    RecordingFileFacts facts;
    facts.size = size;
    // 96000 PCM bytes are 48000 frames, which at 16000 Hz last 3 seconds.
    facts.duration = static_cast<double>(*pcmBytes / 2) / static_cast<double>(layout->sampleRate);
    facts.sha256 = digest.hexResult();
    return facts;
}

} // namespace corvel
