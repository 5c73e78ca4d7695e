/*
 * Measures the PCM payload of a WAV file and deletes the file once a stored byte count covers that
 * measure. A release runs from the server note id through the file's presence to a fresh
 * measurement and the deletion, and any step that cannot be confirmed keeps the file. The "16k"
 * copy goes last, after the recording itself is deleted or found missing.
 */
#include "finalization/LocalAudioRelease.h"

#include "audio/LocalRecordingPCMReader.h"
#include "audio/PositionalRead.h"
#include "audio/WavLayout.h"
#include "foundation/AppLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvel::LocalAudioRelease {

namespace {

// Owns one read-only descriptor, so every early return closes it. Copying is deleted because two
// owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor() {
        // A failed open leaves a negative value, which must not reach close.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The data bytes of a file of `fileSize` whose data chunk is `layout`'s, in whole 16-bit frames, by
// the rule every reader of recordings shares.
qint64 dataBytes(int fd, const WavLayout& layout, qint64 fileSize) {
    // A short read gives nothing, so a chunk header cut off by the end of the file is never taken
    // for a whole one padded with zeros.
    const auto bytesAt = [fd](int64_t position) -> std::optional<std::array<unsigned char, 8>> {
        std::array<unsigned char, 8> bytes{};
        if (PositionalRead::readFully(fd, bytes.data(), bytes.size(), static_cast<off_t>(position)) !=
            static_cast<ssize_t>(bytes.size())) {
            return std::nullopt;
        }
        return bytes;
    };
    return WavLayout::dataBytes(layout.dataOffset, layout.declaredDataSize, fileSize, 2, bytesAt);
}

Logger log() {
    return AppLogger::lifecycle();
}

} // namespace

std::optional<qint64> comparablePCMByteCount(const QString& path) {
    const FileDescriptor file(path);
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // The size comes from the open descriptor and not from the path, so it belongs to the same
    // file whose bytes are read below.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const qint64 fileSize = status.st_size;
    std::vector<unsigned char> header(
        static_cast<size_t>(std::min<qint64>(fileSize, LocalRecordingPCMReader::headerProbeBytes)));
    const ssize_t read = PositionalRead::readFully(file.get(), header.data(), header.size(), 0);
    if (read <= 0) {
        return std::nullopt;
    }
    // Drops the unread tail of the buffer, so the layout is parsed from bytes that really came
    // from the file.
    header.resize(static_cast<size_t>(read));
    const std::optional<WavLayout> layout = WavLayout::read(header);
    if (!layout || !layout->isMono16BitPCM()) {
        return std::nullopt;
    }
    const qint64 frames = dataBytes(file.get(), *layout, fileSize) / 2;
    // A recording without frames has no comparable size, so no stored count can release it. The
    // upper bound keeps the doubling below within range.
    if (frames <= 0 || frames > std::numeric_limits<qint64>::max() / 2) {
        return std::nullopt;
    }
    return frames * 2;
}

bool discardStoredRecording(const QString& path, qint64 storedPCMBytes, const QString& source) {
    if (storedPCMBytes <= 0) {
        return false;
    }
    const std::optional<qint64> local = comparablePCMByteCount(path);
    if (!local) {
        return false;
    }
    const QString fileName = QFileInfo(path).fileName();
    // Equality is enough: 32000 stored bytes release a local 32000, while 31998 keep it.
    if (storedPCMBytes < *local) {
        log().notice(QStringLiteral("recording.local_audio_kept reason=stored_short source=") + source +
                     QStringLiteral(" bytes=") + QString::number(*local) + QStringLiteral(" stored=") +
                     QString::number(storedPCMBytes) + QStringLiteral(" file=") + fileName);
        return false;
    }
    if (!QFile::remove(path)) {
        log().notice(QStringLiteral("recording.local_audio_release_failed"));
        return false;
    }
    log().notice(QStringLiteral("recording.local_audio_released reason=audio_stored source=") + source +
                 QStringLiteral(" bytes=") + QString::number(*local) + QStringLiteral(" stored=") +
                 QString::number(storedPCMBytes) + QStringLiteral(" file=") + fileName);
    return true;
}

bool discardLocalRecording(const QString& path, const std::optional<QString>& serverNoteID,
                           std::optional<qint64> storedPCMBytes) {
    // Without a server note the recording stays, whatever byte count was stored.
    if (!serverNoteID) {
        return false;
    }
    switch (recordingFilePresence(path)) {
    case RecordingFilePresence::unknown:
        return false;
    case RecordingFilePresence::present:
        if (!storedPCMBytes || !discardStoredRecording(path, *storedPCMBytes, QStringLiteral("note"))) {
            return false;
        }
        break;
    // A file already gone needs no stored count. This also lets a repeated call succeed after an
    // earlier one deleted the file.
    case RecordingFilePresence::missing:
        break;
    }
    const QString copy = sixteenKCopyPath(path);
    // A copy that cannot be deleted is only logged. The result speaks of the recording, and a
    // later call gets here again through the missing case.
    if (recordingFilePresence(copy) == RecordingFilePresence::present && !QFile::remove(copy)) {
        log().notice(QStringLiteral("recording.local_copy_discard_failed file=") +
                     QFileInfo(copy).fileName());
    }
    return true;
}

QString sixteenKCopyPath(const QString& path) {
    // Only the last extension is dropped, so "a.b.wav" becomes "a.b.16k.wav".
    const QFileInfo info(path);
    return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".16k.wav"));
}

} // namespace corvel::LocalAudioRelease
