#pragma once

#include <QByteArray>
#include <QList>

#include <deque>

namespace corvel {

// The audio sent on the live path that the service may still ask for again, kept exactly as sent: the
// buffers together hold the stream bytes [start, end), where end is the offset of the next live byte.
// Main thread only.
class RealtimeReplayMemory {
public:
    qint64 start() const { return start_; }
    qint64 end() const { return end_; }
    const std::deque<QByteArray>& chunks() const { return chunks_; }

    // A buffer just sent; shares its bytes, never copies them.
    void append(const QByteArray& bytes);
    // Drops the bytes before `offset` (at most up to the end); a buffer cut in two keeps its tail.
    void trim(qint64 offset);

    // Joins buffers in order into frames of at most `maxBytes`, skipping empty ones and never splitting
    // one (a larger buffer is a frame of its own).
    static QList<QByteArray> coalesce(const std::deque<QByteArray>& buffers, qint64 maxBytes);

private:
    qint64 start_ = 0;
    qint64 end_ = 0;
    std::deque<QByteArray> chunks_;
};

} // namespace corvel
