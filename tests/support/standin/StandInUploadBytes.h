#pragma once

#include "standin/StandInDigest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QTemporaryFile>

#include <memory>

namespace corvel::standin {

// The bytes one upload delivered, in order, in a temporary file that goes with the upload, with
// their running SHA-256. The digest is taken on a thread of the upload's own, reading the file back
// as it grows (from the page cache), so it stays off the path of a chunk's answer: on the stand-in's
// one thread it added a sixth to the time a repair of an hour took.
//
// Why a file: an upload of a long recording is hundreds of megabytes, and memory a process touches
// for the first time came in at a tenth of what the page cache takes on the machines that measure
// the client against the stand-in; a stand-in holding uploads in memory measured itself.
class StandInUploadBytes {
public:
    StandInUploadBytes();
    ~StandInUploadBytes();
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
    // Lower-case hexadecimal SHA-256 of the bytes so far; waits for the digest to catch up.
    QByteArray sha256Hex() const;
    // The temporary file; empty before the first bytes.
    QString fileName() const { return file_ ? file_->fileName() : QString(); }

private:
    class Hasher;

    bool open();

    // Created with the first bytes: most uploads a test sets up never get any.
    std::unique_ptr<QTemporaryFile> file_;
    // Reads `file_`: declared after it, so it ends first.
    std::unique_ptr<Hasher> hasher_;
    qint64 size_ = 0;
    bool released_ = false;
};

} // namespace corvel::standin
