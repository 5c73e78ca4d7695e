/*
 * Stores an upload in a temporary file while a second thread computes its SHA-256 a little behind
 * the writer. `append` writes at the end of the file and then announces the new size to the
 * hasher, which reads the new range back from the file. Asking for the digest waits until the
 * thread has caught up. Releasing finishes the hash first and then drops the file, so the digest
 * outlives the bytes.
 */
#include "standin/StandInUploadBytes.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvel::standin {

// Shares two counters under the mutex: `size_`, how far the file is written, and `hashed_`, how
// far the digest has come. The descriptor is borrowed, so the file must stay open while the thread
// may still read.
class StandInUploadBytes::Hasher {
public:
    explicit Hasher(int fd)
        : fd_(fd)
        , thread_([this] { run(); }) {}
    ~Hasher() { stop(); }
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    // The file holds `size` bytes now.
    void grow(qint64 size) {
        {
            const std::lock_guard lock(mutex_);
            size_ = size;
        }
        changed_.notify_all();
    }

    QByteArray hex() {
        std::unique_lock lock(mutex_);
        // Returns at once when nothing is pending, which also holds after `finish` has ended the
        // thread.
        changed_.wait(lock, [this] { return hashed_ == size_; });
        return digest_.hex();
    }

    // Hashes what is left, then ends the thread; the digest stays.
    void finish() {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return hashed_ == size_; });
        }
        stop();
    }

private:
    // Ranges still pending are dropped, which is why `finish` waits before calling this. The
    // `joinable` check lets the destructor call it again after `finish`.
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void run() {
        // One piece, reused: memory touched once.
        std::vector<char> piece(1024 * 1024);
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || hashed_ < size_; });
            if (stopping_) {
                return;
            }
            // The range is fixed before unlocking, so `grow` need not wait for the hashing. If the
            // size goes from 3 to 5 MiB meanwhile, `hashed_` becomes 3 MiB and the next round
            // takes the rest.
            const qint64 from = hashed_;
            const qint64 to = size_;
            lock.unlock();
            hash(from, to, piece);
            lock.lock();
            // Advanced even when `hash` stopped early; otherwise `hex` and `finish` would wait
            // forever.
            hashed_ = to;
            changed_.notify_all();
        }
    }

    // A range that cannot be read leaves the digest wrong, and the completion refuses the upload.
    void hash(qint64 from, qint64 to, std::vector<char>& piece) {
        for (qint64 at = from; at < to;) {
            const auto want =
                static_cast<size_t>(std::min<qint64>(to - at, static_cast<qint64>(piece.size())));
            // `pread` takes its own offset, so reading here does not disturb the writer.
            const ssize_t n = ::pread(fd_, piece.data(), want, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            digest_.add(QByteArrayView(piece.data(), n));
            at += n;
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    qint64 size_ = 0;
    qint64 hashed_ = 0;
    bool stopping_ = false;
    // Touched by the thread only while a range is pending, and by `hex` only when none is.
    StandInDigest digest_;
    // Declared last, so that everything `run` uses is initialised before the thread starts.
    std::thread thread_;
};

StandInUploadBytes::StandInUploadBytes() = default;

StandInUploadBytes::~StandInUploadBytes() = default;

QByteArray StandInUploadBytes::sha256Hex() const {
    // Before the first non-empty append there is no hasher, and the digest is that of zero bytes.
    return hasher_ ? hasher_->hex() : StandInDigest().hex();
}

// Creates file and hasher on first need. A failed attempt leaves both unset, so a later append
// tries again; after `release` it refuses.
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
    hasher_ = std::make_unique<Hasher>(file_->handle());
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
    // Moves only once all bytes are written, and the hasher hears of it last, so it never reads a
    // range that is not there yet.
    size_ += bytes.size();
    hasher_->grow(size_);
    return true;
}

void StandInUploadBytes::release() {
    if (hasher_) {
        // Must come before the file goes, because the thread reads through its descriptor. The
        // hasher itself stays to serve the digest.
        hasher_->finish();
    }
    file_.reset();
    released_ = true;
}

QByteArray StandInUploadBytes::read(qint64 offset, qint64 count) const {
    // Clips to what is stored: with 10 bytes held, offset 8 and count 5 give 2 bytes, and offset
    // 10 gives none.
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
            // All or nothing: the buffer starts uninitialised, so a partly filled one is not
            // returned.
            return {};
        }
        done += n;
    }
    return bytes;
}

} // namespace corvel::standin
