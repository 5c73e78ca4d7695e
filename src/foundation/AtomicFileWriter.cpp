/*
 * Writes a file so that the target path gets the new content only once commit() succeeds. The
 * order is open(), write() as often as needed, then commit(); replace() runs all three for content
 * already in memory. Failures of these steps are kept as one Failure record, and a failed writer
 * refuses further writes and commits.
 */
#include "foundation/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace corvel {

namespace {

// Callers set errno to 0 before the system work, so a non-zero value here belongs to that work and
// not to an earlier call.
int lastErrorOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path)
    : file_(path) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (file_.isOpen()) {
        file_.cancelWriting();
    }
}

bool AtomicFileWriter::fail(int errorNumber, QFileDevice::FileError error, const QString& message) {
    // The first failure wins: after a write fails with ENOSPC, a later commit() passes EBADF here,
    // yet failure_ still says ENOSPC.
    if (!failed_) {
        failed_ = true;
        failure_ = Failure{errorNumber, error != QFileDevice::NoError ? error : QFileDevice::WriteError,
                           message.isEmpty() ? QString::fromLocal8Bit(std::strerror(errorNumber)) : message};
    }
    if (file_.isOpen()) {
        file_.cancelWriting();
    }
    return false;
}

bool AtomicFileWriter::open() {
    errno = 0;
    // Unbuffered, so that write() hands the bytes to the system at once and the fsync() in
    // commit() covers them all.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fail(lastErrorOr(EIO), file_.error(), file_.errorString());
    }
    return true;
}

bool AtomicFileWriter::write(QByteArrayView bytes) {
    if (failed_ || !file_.isOpen()) {
        return fail(EBADF, QFileDevice::WriteError, QString());
    }
    qsizetype done = 0;
    // A write may be partial: if 4 of 10 bytes go through, the next turn offers 6 from offset 4.
    // Empty input skips the loop and succeeds.
    while (done < bytes.size()) {
        errno = 0;
        const qint64 written = file_.write(bytes.data() + done, bytes.size() - done);
        // Zero counts as failure too; otherwise a write without progress would loop forever.
        if (written <= 0) {
            return fail(lastErrorOr(EIO), file_.error(), file_.errorString());
        }
        done += written;
    }
    return true;
}

bool AtomicFileWriter::commit() {
    if (failed_ || !file_.isOpen()) {
        return fail(EBADF, QFileDevice::WriteError, QString());
    }
    // The data a delayed allocation could still refuse reaches the disk here, before the rename.
    errno = 0;
    // EINVAL and EROFS mean that this kind of file cannot be synced, which does not stop the
    // commit.
    if (::fsync(file_.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        return fail(lastErrorOr(EIO), QFileDevice::WriteError, QString());
    }
    errno = 0;
    if (!file_.commit()) {
        failed_ = true;
        failure_ = Failure{lastErrorOr(EIO),
                           file_.error() != QFileDevice::NoError ? file_.error() : QFileDevice::RenameError,
                           file_.errorString()};
        return false;
    }
    return true;
}

void AtomicFileWriter::cancel() {
    if (file_.isOpen()) {
        file_.cancelWriting();
    }
}

std::optional<AtomicFileWriter::Failure> AtomicFileWriter::replace(const QString& path,
                                                                   QByteArrayView bytes) {
    AtomicFileWriter writer(path);
    // The chain stops at the first step that fails, and failure() then describes that step.
    if (writer.open() && writer.write(bytes) && writer.commit()) {
        return std::nullopt;
    }
    return writer.failure();
}

} // namespace corvel
