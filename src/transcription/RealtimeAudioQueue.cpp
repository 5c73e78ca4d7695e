/*
 * Passes audio from a producer to one waiting consumer through a list of chunks and a set of byte
 * counters. The queued bytes form one stream: those from popped up to appended minus byteCount
 * have left memory, the rest sit in chunks_ from head_ on. Appends and the close raise a wake-up
 * that nextNotification takes; as several appends can share one, the consumer has to pop until
 * nothing comes back.
 */
#include "transcription/RealtimeAudioQueue.h"

#include "transcription/RealtimeTranscriptionSessionError.h"

#include <algorithm>

namespace corvel {

// A negative batch becomes 0; as the backlog is never below 0, each accepted append then wakes the
// consumer.
RealtimeAudioQueue::RealtimeAudioQueue(qint64 capacity, qint64 wakeBatchBytes)
    : capacity_(capacity)
    , wakeBatchBytes_(std::max<qint64>(0, wakeBatchBytes)) {}

QString RealtimeAudioQueue::overflowMessage() {
    return QStringLiteral(
        "Live transcription audio backlog exceeded 8 MiB. Some audio was not transcribed; the "
        "local recording is preserved.");
}

void RealtimeAudioQueue::append(QByteArrayView chunk) {
    const qint64 length = chunk.size();
    std::unique_lock lock(mutex_);
    if (closed_) {
        counters_.rejected += length;
        return;
    }
    // Drops the oldest chunks until the new one fits. appended is left alone, so the dropped bytes
    // turn into a disk range for pop. With capacity 100, 90 bytes held and 20 arriving, dropping
    // one 20-byte chunk leaves 30 free.
    if (capacity_ - counters_.byteCount < length && readsBackFromDisk_) {
        while (capacity_ - counters_.byteCount < length && head_ < chunks_.size()) {
            counters_.byteCount -= chunks_[head_].size();
            chunks_[head_] = QByteArray();
            ++head_;
        }
        compact();
    }
    if (capacity_ - counters_.byteCount < length) {
        // With read-back on, only a chunk larger than the whole capacity gets here; memory is
        // empty by then, so the disk range stays contiguous.
        if (readsBackFromDisk_) {
            counters_.appended += length; // read back from the WAV when its turn comes
        } else {
            overflowed_ = true;
            closed_ = true;
            counters_.rejected += length;
        }
    } else {
        chunks_.emplace_back(chunk.data(), length);
        counters_.byteCount += length;
        counters_.appended += length;
    }
    if (overflowed_ || counters_.backlog() >= wakeBatchBytes_)
        signal(lock);
}

std::optional<RealtimeAudioFrame> RealtimeAudioQueue::pop(qint64 maxBytes) {
    const std::lock_guard lock(mutex_);
    if (overflowed_)
        throw RealtimeTranscriptionSessionError::terminal(overflowMessage());
    const qint64 memoryStart = counters_.appended - counters_.byteCount;
    // With appended 1000, byteCount 600 and popped 300, memory starts at 400: bytes 300 to 400 go
    // out first, as a disk range that stops where memory begins.
    if (counters_.popped < memoryStart) {
        const qint64 count =
            std::min(std::max<qint64>(2, maxBytes - maxBytes % 2), memoryStart - counters_.popped);
        const RealtimeAudioFrame frame = RealtimeAudioFrame::onDisk(counters_.popped, count);
        counters_.popped += count;
        return frame;
    }
    if (head_ >= chunks_.size())
        return std::nullopt;
    QByteArray frame = std::move(chunks_[head_]);
    chunks_[head_++] = QByteArray();
    qint64 length = frame.size();
    size_t end = head_;
    // Only whole chunks are joined: of 960-byte chunks, a maxBytes of 2000 takes two.
    while (end < chunks_.size() && length + chunks_[end].size() <= maxBytes)
        length += chunks_[end++].size();
    if (end > head_) {
        frame.reserve(length);
        for (; head_ < end; ++head_) {
            frame.append(chunks_[head_]);
            chunks_[head_] = QByteArray();
        }
    }
    counters_.byteCount -= length;
    counters_.popped += length;
    compact();
    return RealtimeAudioFrame::audio(std::move(frame));
}

void RealtimeAudioQueue::compact() {
    // Waiting until half the slots are emptied keeps the cost of moving the rest low: of 10 slots,
    // 4 emptied ones stay and 5 are erased.
    if (head_ == 0 || head_ < chunks_.size() / 2)
        return;
    chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

void RealtimeAudioQueue::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    // Audio short of a wake batch has woken nobody yet: the consumer takes it before the end.
    if (counters_.appended > signalledThrough_)
        signalPending_ = true;
    AsyncResult<void> wake = wake_;
    lock.unlock();
    wake.setValue();
}

void RealtimeAudioQueue::setReadsBackFromDisk() {
    const std::lock_guard lock(mutex_);
    readsBackFromDisk_ = true;
}

RealtimeAudioQueue::Counters RealtimeAudioQueue::counters() const {
    const std::lock_guard lock(mutex_);
    return counters_;
}

bool RealtimeAudioQueue::isClosed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

void RealtimeAudioQueue::signal(std::unique_lock<std::mutex>& lock) {
    signalPending_ = true;
    signalledThrough_ = counters_.appended;
    // Copying the result shares its state; completing it again is a no-op, so a burst wakes the consumer
    // once, and only a waiting consumer costs a post to the main thread.
    AsyncResult<void> wake = wake_;
    lock.unlock();
    wake.setValue();
}

QCoro::Task<bool> RealtimeAudioQueue::nextNotification(CancellationToken token) {
    for (;;) {
        AsyncResult<void> wake;
        {
            const std::lock_guard lock(mutex_);
            // Checked before closed_, so that a wake-up left by the close is still delivered ahead
            // of the final false.
            if (signalPending_) {
                signalPending_ = false;
                if (wake_.isDone())
                    wake_ = AsyncResult<void>();
                co_return true;
            }
            if (closed_)
                co_return false;
            // A result completed by a cancelled wait, or by a signal whose flag was already taken,
            // would end the await at once.
            if (wake_.isDone())
                wake_ = AsyncResult<void>();
            wake = wake_;
        }
        token.throwIfCancelled();
        // Cancelling completes the shared result to end the await; the check after it then throws.
        const CancellationToken::Registration registration =
            token.onCancel([wake]() mutable { wake.setValue(); });
        co_await wake;
        token.throwIfCancelled();
    }
}

} // namespace corvel
