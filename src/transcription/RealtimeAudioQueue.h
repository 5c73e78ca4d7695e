#pragma once

#include "foundation/AsyncResult.h"
#include "foundation/CancellationToken.h"
#include "transcription/RealtimeAudioFrame.h"

#include <QByteArray>
#include <QByteArrayView>

#include <QCoroTask>

#include <mutex>
#include <optional>
#include <vector>

namespace corvel {

// The hand-over between the recorder's mix thread, which appends 20 ms chunks, and the send loop on the
// main thread, which pops frames. Memory is bounded by `capacity`: before read-back from the WAV is
// possible a chunk that does not fit kills the queue (every later pop throws); afterwards the oldest
// audio leaves memory and is handed out as `onDisk` ranges instead.
//
// Every field is guarded by one mutex held for a few steps of one operation only. `append` and
// `close` may be called from any thread; `pop`, `nextNotification` and the counters from the main
// thread. Stream offsets count bytes from the first chunk appended.
//
// A wake batch above 0 lets audio gather before the consumer is woken: an append wakes it only once the
// queued backlog reaches the batch (an overflow and `close` always wake it). Live audio then costs the
// main thread one wake-up and one frame per batch instead of one per 20 ms chunk. It suits a producer
// that keeps appending (a recorder delivers a chunk every 20 ms, silence included): what is short of a
// batch waits for the next append or the close.
class RealtimeAudioQueue {
public:
    struct Counters {
        qint64 appended = 0;  // accepted into the stream, in memory or left to be read back
        qint64 byteCount = 0; // held in memory
        qint64 popped = 0;    // handed out; the stream offset of the next byte to hand out
        qint64 rejected = 0;  // refused: after close, and the chunk that overflowed

        qint64 backlog() const { return appended - popped; }
        // Queued bytes that are no longer in memory.
        qint64 onDisk() const { return appended - byteCount - popped; }
    };

    explicit RealtimeAudioQueue(qint64 capacity, qint64 wakeBatchBytes = 0);
    RealtimeAudioQueue(const RealtimeAudioQueue&) = delete;
    RealtimeAudioQueue& operator=(const RealtimeAudioQueue&) = delete;

    // Copies the chunk in and wakes the consumer; never waits for it.
    void append(QByteArrayView chunk);
    // The oldest audio, disk ranges first: at most `maxBytes` (rounded down to even, at least 2) of a disk
    // range, or whole chunks up to `maxBytes` (a first chunk larger than that comes whole). Nothing when
    // the queue is empty. Throws the terminal session error once the queue overflowed.
    std::optional<RealtimeAudioFrame> pop(qint64 maxBytes);
    // No more audio is accepted; what is queued can still be popped. The consumer's wait ends.
    void close();
    void setReadsBackFromDisk();

    Counters counters() const;
    bool isClosed() const;

    // Waits for the next wake-up: true when audio (or an overflow) arrived since the last one (a wake
    // batch of it, when there is one), false once the queue is closed and no wake-up is left. Many
    // appends between two waits wake once. Ends with CancellationError when `token` fires.
    QCoro::Task<bool> nextNotification(CancellationToken token = {});

    static QString overflowMessage();

private:
    void compact();
    void signal(std::unique_lock<std::mutex>& lock);

    const qint64 capacity_;
    const qint64 wakeBatchBytes_;
    mutable std::mutex mutex_;
    std::vector<QByteArray> chunks_;
    size_t head_ = 0;
    Counters counters_;
    bool closed_ = false;
    bool overflowed_ = false;
    bool readsBackFromDisk_ = false;
    bool signalPending_ = false;
    qint64 signalledThrough_ = 0; // `appended` at the last wake-up
    AsyncResult<void> wake_;
};

} // namespace corvel
