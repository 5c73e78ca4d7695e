/*
 * Wraps POSIX and Qt file calls so that callers get plain values or a NoteFileError. The text
 * readers share one path: readBytes() fetches raw bytes, with or without a limit, and decodeUtf8()
 * accepts them whole or throws. Where a call may fail without setting errno, or reports its end
 * and a failure alike, errno is cleared beforehand so that a leftover value is not mistaken for a
 * new error.
 */
#include "notes/NoteFiles.h"

#include "foundation/AtomicFileWriter.h"

#include "notes/NoteFileError.h"

#include <QFile>
#include <QStringDecoder>
#include <QTimeZone>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::NoteFiles {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Meaningful only if the caller set errno to 0 before the failed call; a value still 0 then means
// no cause was left, and the fallback stands in.
int lastErrorOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// The length of `bytes` without a UTF-8 sequence that the end cut short.
qsizetype withoutCutCharacter(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    // A UTF-8 character has at most four bytes, so looking back four finds the lead byte of a
    // well-formed tail. If none turns up, the size is returned unchanged and strict decoding
    // rejects the bytes later.
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte: keep looking for the lead byte
        const qsizetype needed =
            byte < 0x80 ? 1 : (byte >= 0xF0 ? 4 : (byte >= 0xE0 ? 3 : (byte >= 0xC0 ? 2 : 1)));
        // Cuts only if the lead byte promises more bytes than are there. A tail of E2 82 needs 3
        // but has 2, so both go; E2 82 AC is complete and stays.
        return needed > back ? size - back : size;
    }
    return size;
}

} // namespace

Metadata metadata(const QString& path) {
    struct stat info {};
    if (::stat(nativePath(path).constData(), &info) != 0)
        throw NoteFileError::fromErrno(errno, path, false);
    // Nanoseconds are cut down to whole milliseconds: 12 s and 345,678,901 ns give 12,345 ms.
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return {QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()), qint64(info.st_size)};
}

bool exists(const QString& path) {
    struct stat info {};
    return ::stat(nativePath(path).constData(), &info) == 0;
}

QByteArray readBytes(const QString& path, std::optional<qint64> maxBytes) {
    // Opened without waiting: a named pipe would otherwise hold the thread in open() until some
    // writer came, and a device could be read forever. Only a regular file is read at all.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw NoteFileError::fromErrno(errno, path, false);
    // Closes the descriptor also when a check or a read below throws.
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* handle) {
        ::close(*handle); // an error while closing a read-only file changes nothing
        delete handle;
    });
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw NoteFileError::fromErrno(errno, path, false);
    // A folder can be opened read-only without an error, so it is this test that turns it away.
    if (!S_ISREG(info.st_mode))
        throw NoteFileError(NoteFileError::readUnknown, path);
    QByteArray bytes;
    char buffer[65536];
    while (!maxBytes || bytes.size() < *maxBytes) {
        // Never asks for more than the limit leaves: with a limit of 100,000 the first request is
        // 65,536 bytes and the second at most 34,464.
        const qint64 wanted =
            maxBytes ? std::min<qint64>(sizeof buffer, *maxBytes - bytes.size()) : sizeof buffer;
        const ssize_t got = ::read(fd, buffer, size_t(wanted));
        if (got < 0) {
            // A signal arrived before any data was read; nothing is lost by trying again.
            if (errno == EINTR)
                continue;
            throw NoteFileError::fromErrno(errno, path, false);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

QString decodeUtf8(const QByteArray& bytes, const QString& path) {
    // Stateless makes these bytes the whole input, so a character cut off at the end counts as an
    // error instead of being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object; storing it as a QString runs the conversion, which must
    // happen before hasError() is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw NoteFileError(NoteFileError::readInapplicableStringEncoding, path);
    return text;
}

QString readText(const QString& path) {
    return decodeUtf8(readBytes(path), path);
}

QString readHead(const QString& path, qint64 maxBytes) {
    QByteArray bytes = readBytes(path, maxBytes);
    // A full buffer may end in mid-line. A file of exactly `maxBytes` looks the same here and also
    // loses what follows its last line feed: "ab\ncd" with a limit of 5 gives "ab".
    if (bytes.size() == maxBytes) {
        const qsizetype lastLineFeed = bytes.lastIndexOf('\n');
        bytes.truncate(lastLineFeed >= 0 ? lastLineFeed : withoutCutCharacter(bytes));
    }
    return decodeUtf8(bytes, path);
}

void writeText(const QString& path, const QString& text) {
    if (const std::optional<AtomicFileWriter::Failure> failure =
            AtomicFileWriter::replace(path, text.toUtf8()))
        throw NoteFileError::fromErrno(failure->errorNumber, path, true);
}

void createDirectory(const QString& path) {
    std::error_code error;
    // An already existing folder is not an error for this call.
    std::filesystem::create_directories(std::filesystem::path(nativePath(path).toStdString()), error);
    if (error)
        throw NoteFileError::fromErrno(error.value(), path, true);
}

QStringList visibleEntries(const QString& folder) {
    DIR* dir = ::opendir(nativePath(folder).constData());
    if (!dir)
        throw NoteFileError::fromErrno(errno, folder, false);
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(QLatin1Char('.')))
            names.append(name);
        // readdir() returns null both at the end and on failure, and only errno tells them apart.
        // The calls in the loop body may have changed it, so it is cleared before each further
        // read.
        errno = 0;
    }
    if (errno != 0)
        throw NoteFileError::fromErrno(errno, folder, false);
    return names;
}

void move(const QString& source, const QString& target) {
    // Checked first so that a taken name is reported with the target's path; a failed rename below
    // reports the source.
    if (exists(target))
        throw NoteFileError(NoteFileError::writeFileExists, target);
    errno = 0;
    if (!QFile::rename(source, target))
        throw NoteFileError::fromErrno(lastErrorOr(EIO), source, true);
}

void moveToTrash(const QString& path) {
    errno = 0;
    if (!QFile::moveToTrash(path))
        throw NoteFileError::fromErrno(lastErrorOr(EIO), path, true);
}

} // namespace corvel::NoteFiles
