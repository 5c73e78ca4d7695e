/*
 * Serves byte ranges of a local audio file that is opened once, on construction; a refused seek
 * reads as zero bytes, while a failed open or read throws NotePlaybackFailure.
 */
#include "notes/FileAudioByteSource.h"

#include "notes/NotePlaybackFailure.h"

namespace corvel {

FileAudioByteSource::FileAudioByteSource(const QString& path)
    : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw NotePlaybackFailure(QStringLiteral("file"), file_.error(), file_.errorString());
    }
}

std::optional<int64_t> FileAudioByteSource::size() {
    return file_.size();
}

size_t FileAudioByteSource::read(int64_t offset, std::span<std::byte> out) {
    if (!file_.seek(offset)) {
        return 0;
    }
    // Near the end this yields fewer bytes than `out` holds, so callers must use the count.
    const qint64 got = file_.read(reinterpret_cast<char*>(out.data()), static_cast<qint64>(out.size()));
    if (got < 0) {
        throw NotePlaybackFailure(QStringLiteral("file"), file_.error(), file_.errorString());
    }
    return static_cast<size_t>(got);
}

} // namespace corvel
