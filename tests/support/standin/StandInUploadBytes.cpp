#include "standin/StandInUploadBytes.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace corvel::standin {

bool StandInUploadBytes::open() {
    if (file_) {
        return true;
    }
    if (released_) {
        return false;
    }
    auto file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/corvel-standin-upload-XXXXXX"));
    if (!file->open()) {
        return false;
    }
    file_ = std::move(file);
    return true;
}

bool StandInUploadBytes::append(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return true;
    }
    if (!open()) {
        return false;
    }
    // Written at the end with pwrite, straight from the caller's buffer: no copy, no QFile buffer.
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(file_->handle(), bytes.data() + done, static_cast<size_t>(bytes.size() - done),
                     static_cast<off_t>(size_ + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // What got written past `size_` is not part of the upload; the next append overwrites it.
            return false;
        }
        done += n;
    }
    digest_.add(bytes);
    size_ += bytes.size();
    return true;
}

void StandInUploadBytes::release() {
    file_.reset();
    released_ = true;
}

QByteArray StandInUploadBytes::read(qint64 offset, qint64 count) const {
    count = std::min(count, size_ - offset);
    if (!file_ || offset < 0 || count <= 0) {
        return {};
    }
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(file_->handle(), bytes.data() + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {};
        }
        done += n;
    }
    return bytes;
}

} // namespace corvel::standin
