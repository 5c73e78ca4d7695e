/*
 * Keeps sent audio for replay as a queue of buffers, appended at the end and trimmed from the
 * front, and joins small buffers into larger frames.
 */
#include "transcription/RealtimeReplayMemory.h"

#include <algorithm>

namespace corvel {

void RealtimeReplayMemory::append(const QByteArray& bytes) {
    chunks_.push_back(bytes);
    end_ += bytes.size();
}

void RealtimeReplayMemory::trim(qint64 offset) {
    const qint64 target = std::min(offset, end_);
    if (target <= start_)
        return;
    // With buffers of 100 and 100 bytes from offset 0, trim(150) drops the first, cuts 50 bytes
    // off the second and leaves start at 150.
    qint64 drop = target - start_;
    while (!chunks_.empty() && chunks_.front().size() <= drop) {
        drop -= chunks_.front().size();
        chunks_.pop_front();
    }
    if (drop > 0 && !chunks_.empty())
        chunks_.front() = chunks_.front().sliced(drop); // a fresh buffer, so the sent one can go
    start_ = target;
}

QList<QByteArray> RealtimeReplayMemory::coalesce(const std::deque<QByteArray>& buffers, qint64 maxBytes) {
    QList<QByteArray> frames;
    QByteArray current;
    for (const QByteArray& buffer : buffers) {
        if (buffer.isEmpty())
            continue;
        // With a limit of 10, buffers of 4, 5 and 3 bytes become frames of 9 and 3.
        if (!current.isEmpty() && current.size() + buffer.size() > maxBytes) {
            frames.append(current);
            current.clear();
        }
        if (current.isEmpty())
            current = buffer; // shared until a second buffer joins it
        else
            current.append(buffer);
    }
    if (!current.isEmpty())
        frames.append(current);
    return frames;
}

} // namespace corvel
