#pragma once

#include "standin/StandInDigest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QTemporaryFile>

#include <memory>

namespace corvel::standin {

// The bytes one upload delivered, in order, in a temporary file that goes with the upload, with
// their running SHA-256.
//
// Why a file: an upload of a long recording is hundreds of megabytes, and memory a process touches
// for the first time came in at a tenth of what the page cache takes on the machines that measure
// the client against the stand-in; a stand-in holding uploads in memory measured itself.
class StandInUploadBytes {
public:
    StandInUploadBytes() = default;
    StandInUploadBytes(const StandInUploadBytes&) = delete;
    StandInUploadBytes& operator=(const StandInUploadBytes&) = delete;

    // Adds `bytes` at the end; false, with nothing added, when the file cannot take them or is let go.
    bool append(QByteArrayView bytes);
    // Removes the file and keeps the size and the digest: nothing can be read back or added after.
    void release();
    bool isReleased() const { return released_; }
    qint64 size() const { return size_; }
    // Up to `count` bytes from `offset` (fewer at the end); empty when they cannot be read.
    QByteArray read(qint64 offset, qint64 count) const;
    QByteArray readAll() const { return read(0, size_); }
    // Lower-case hexadecimal SHA-256 of the bytes so far.
    QByteArray sha256Hex() const { return digest_.hex(); }
    // The temporary file; empty before the first bytes.
    QString fileName() const { return file_ ? file_->fileName() : QString(); }

private:
    bool open();

    // Created with the first bytes: most uploads a test sets up never get any.
    std::unique_ptr<QTemporaryFile> file_;
    StandInDigest digest_;
    qint64 size_ = 0;
    bool released_ = false;
};

} // namespace corvel::standin
