#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace corvel {

// Replaces one file as a whole: the bytes go to a temporary file beside it, which takes the file's
// name only once every byte reached the disk. Any failure on the way (a full disk, a read-only
// folder, an I/O error) leaves the old file whole and is reported. Used from any one thread at a time.
//
// QSaveFile alone is not enough: it buffers writes, and a write error that first shows when the
// buffer is flushed inside commit() (ENOSPC of a small file on a full disk) does not stop it from
// renaming the short temporary file over the old one; it also ignores a failed sync. Writes here go
// unbuffered, and the sync is checked before the rename.
class AtomicFileWriter {
public:
    struct Failure {
        // The errno of the failed call; EIO when the call left none.
        int errorNumber = 0;
        QFileDevice::FileError error = QFileDevice::NoError;
        QString message;
    };

    explicit AtomicFileWriter(const QString& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    // Uncommitted: the temporary file goes and the old file stays.
    ~AtomicFileWriter();

    bool open();
    // Every byte or a failure; after a failure nothing more is written.
    bool write(QByteArrayView bytes);
    // Syncs and renames over the old file. False (the old file whole) after any earlier failure.
    bool commit();
    void cancel();

    const Failure& failure() const { return failure_; }

    // Writes `bytes` as the whole new content of `path`: no value when it is there, else the failure.
    static std::optional<Failure> replace(const QString& path, QByteArrayView bytes);

private:
    bool fail(int errorNumber, QFileDevice::FileError error, const QString& message);

    QSaveFile file_;
    Failure failure_;
    bool failed_ = false;
};

} // namespace corvel
