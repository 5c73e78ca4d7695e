/*
 * Checks the queue that carries recorded audio from a producer to a sending consumer. Chunks go in
 * through append and come out of pop as frames, which hold either the bytes themselves or an
 * offset and length to be read from disk. The tests cover how pop cuts frames, what overflow does
 * with and without reading back from disk, and when a waiting consumer is woken. After each step
 * the counters or popped frames are compared with byte totals worked out from the chunk sizes.
 */
#include "transcription/RealtimeAudioQueue.h"

#include "transcription/RealtimeTranscriptionSessionError.h"

#include "Coro.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace corvel {
namespace {

// The fill byte marks a chunk, so a test can tell which chunks ended up in a frame.
QByteArray chunk(qsizetype size, char fill = 'a') {
    return QByteArray(size, fill);
}

TEST(RealtimeAudioQueue, PopsWholeChunksUpToTheLimit) {
    RealtimeAudioQueue queue(8 * 1024 * 1024);
    for (int i = 0; i < 26; ++i)
        queue.append(chunk(960, static_cast<char>('a' + i)));
    // 25 chunks of 960 bytes fill the limit of 24000 exactly, so the frame ends in 'y', the 25th
    // letter, and 'z' is left for the next pop.
    const std::optional<RealtimeAudioFrame> frame = queue.pop(24000);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->isOnDisk());
    EXPECT_EQ(frame->bytes.size(), 24000);
    EXPECT_EQ(frame->bytes.at(0), 'a');
    EXPECT_EQ(frame->bytes.at(23999), 'y');
    EXPECT_EQ(queue.pop(24000), RealtimeAudioFrame::audio(chunk(960, 'z')));
    EXPECT_EQ(queue.pop(24000), std::nullopt);

    queue.append(chunk(30000));
    queue.append(chunk(10));
    EXPECT_EQ(queue.pop(24000)->size(), 30000); // a single large chunk comes whole
    // The 10 bytes were not joined to the oversized chunk before them, which had already passed
    // the limit.
    EXPECT_EQ(queue.pop(24000)->size(), 10);
    const RealtimeAudioQueue::Counters counters = queue.counters();
    EXPECT_EQ(counters.appended, 26 * 960 + 30010);
    EXPECT_EQ(counters.popped, counters.appended);
    EXPECT_EQ(counters.byteCount, 0);
}

TEST(RealtimeAudioQueue, OverflowWithoutReadBackKillsTheQueue) {
    RealtimeAudioQueue queue(2000);
    queue.append(chunk(960));
    queue.append(chunk(960));
    queue.append(chunk(960)); // does not fit
    const RealtimeAudioQueue::Counters counters = queue.counters();
    // Two chunks make 1920 of 2000 bytes. The third would need 2880, so it is rejected whole and
    // not cut to fit.
    EXPECT_EQ(counters.appended, 1920);
    EXPECT_EQ(counters.rejected, 960);
    EXPECT_TRUE(queue.isClosed());
    // Caught by hand because the error's content is checked too. The throw also comes ahead of the
    // 1920 bytes still queued, which are not handed out.
    try {
        queue.pop(24000);
        ADD_FAILURE() << "pop after an overflow must throw";
    } catch (const RealtimeTranscriptionSessionError& error) {
        EXPECT_FALSE(error.isRecoverable());
        EXPECT_EQ(error.message(),
                  QStringLiteral("Live transcription audio backlog exceeded 8 MiB. Some audio was "
                                 "not transcribed; the local recording is preserved."));
    }
    // Appending to the dead queue does not throw; the bytes are just added to the rejected count,
    // 960 + 5.
    queue.append(chunk(5));
    EXPECT_EQ(queue.counters().rejected, 965);
}

TEST(RealtimeAudioQueue, WithReadBackOldAudioBecomesDiskRanges) {
    RealtimeAudioQueue queue(3000);
    // With this set, an overflow no longer closes the queue: the oldest chunks leave memory and
    // are remembered as positions in the recording.
    queue.setReadsBackFromDisk();
    for (int i = 0; i < 5; ++i)
        queue.append(chunk(1000, static_cast<char>('a' + i)));
    // Memory holds the last three chunks; the first two are on disk.
    RealtimeAudioQueue::Counters counters = queue.counters();
    EXPECT_EQ(counters.appended, 5000);
    EXPECT_EQ(counters.byteCount, 3000);
    EXPECT_EQ(counters.onDisk(), 2000);
    EXPECT_EQ(queue.pop(1201), RealtimeAudioFrame::onDisk(0, 1200)); // odd limit rounds down
    EXPECT_EQ(queue.pop(1), RealtimeAudioFrame::onDisk(1200, 2));    // at least two bytes
    // Disk ranges may split chunks but stay even, which keeps 16-bit samples whole. This one ends
    // at 1202 + 798 = 2000, where the audio in memory begins; a frame does not mix the two kinds.
    EXPECT_EQ(queue.pop(24000), RealtimeAudioFrame::onDisk(1202, 798));
    const std::optional<RealtimeAudioFrame> memory = queue.pop(24000);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->bytes, chunk(1000, 'c') + chunk(1000, 'd') + chunk(1000, 'e'));

    // A chunk larger than the whole capacity is counted and left to the disk.
    queue.append(chunk(4000));
    // The offset is the total appended before this chunk, 5000 bytes.
    EXPECT_EQ(queue.pop(24000), RealtimeAudioFrame::onDisk(5000, 4000));
    counters = queue.counters();
    EXPECT_EQ(counters.appended, 9000);
    EXPECT_EQ(counters.popped, 9000);
    EXPECT_EQ(counters.rejected, 0);
}

TEST(RealtimeAudioQueue, AClosedQueueDrainsAndWakesOnce) {
    RealtimeAudioQueue queue(10000);
    queue.append(chunk(100));
    queue.append(chunk(100));
    EXPECT_TRUE(test::runSync(queue.nextNotification())); // two appends, one wake-up
    queue.close();
    queue.append(chunk(50));
    EXPECT_EQ(queue.counters().rejected, 50);
    // False although 200 bytes are still queued, because their wake-up was already used. A
    // consumer therefore has to keep popping until it gets nullopt.
    EXPECT_FALSE(test::runSync(queue.nextNotification()));
    EXPECT_EQ(queue.pop(24000)->size(), 200);
    // A closed and drained queue returns nullopt, unlike one that overflowed, where pop throws.
    EXPECT_EQ(queue.pop(24000), std::nullopt);
}

TEST(RealtimeAudioQueue, AWaitingConsumerWakesForAnAppendFromAnotherThread) {
    RealtimeAudioQueue queue(10000);
    bool woke = false;
    std::thread producer;
    const auto consumer = [&]() -> QCoro::Task<void> {
        // The append may land before or during the wait below, and the consumer has to wake in
        // both orders.
        producer = std::thread([&queue] { queue.append(chunk(960)); });
        woke = co_await queue.nextNotification();
    };
    test::runSync(consumer());
    // Must come before the thread object is destroyed, since destroying a joinable std::thread
    // ends the program.
    producer.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(queue.pop(24000)->size(), 960);
}

// Whether the consumer would wake now: a wake-up already signalled ends the wait at once.
std::optional<bool> wakeNow(RealtimeAudioQueue& queue) {
    CancellationSource source;
    const QObject scope; // a wait that ended at once must not leave the timer to a gone source
    const auto consumer = [&]() -> QCoro::Task<bool> {
        // The zero timer fires only once the event loop runs, so a wake-up already signalled wins
        // over the cancellation. True means woken, false means the queue ended, and nullopt means
        // the wait had to be cancelled.
        QTimer::singleShot(0, &scope, [&source] { source.cancel(); });
        co_return co_await queue.nextNotification(source.token());
    };
    try {
        return test::runSync(consumer());
    } catch (const CancellationError&) {
        return std::nullopt; // still waiting
    }
}

TEST(RealtimeAudioQueue, AWakeBatchGathersAudioBeforeWakingTheConsumer) {
    struct Case {
        const char* name;
        qint64 capacity;
        int chunksBefore; // 960-byte chunks appended before the step
        bool close;       // the step: close the queue (else append one more chunk)
        std::optional<bool> wake;
        qint64 poppedBytes; // what one pop then hands out
    };
    const Case cases[] = {
        {"four chunks are short of the batch", 100000, 3, false, std::nullopt, 3840},
        {"the fifth chunk completes it", 100000, 4, false, true, 4800},
        {"a close hands over what is short of it", 100000, 2, true, true, 1920},
        {"a close with nothing left ends the wait", 100000, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the wake batch: 4800 bytes are five chunks of 960, so four chunks
        // (3840) leave the consumer waiting.
        RealtimeAudioQueue queue(c.capacity, 4800);
        for (int i = 0; i < c.chunksBefore; ++i)
            queue.append(chunk(960));
        if (c.close)
            queue.close();
        else
            queue.append(chunk(960));
        EXPECT_EQ(wakeNow(queue), c.wake);
        // Pop ignores the batch and hands out what is queued even when no wake-up came, as the
        // first case shows with 3840 bytes.
        const std::optional<RealtimeAudioFrame> frame = queue.pop(24000);
        EXPECT_EQ(frame ? frame->size() : 0, c.poppedBytes);
    }
}

TEST(RealtimeAudioQueue, AWakeBatchNeverHoldsBackABacklogOrAnOverflow) {
    RealtimeAudioQueue queue(100000, 4800);
    for (int i = 0; i < 5; ++i)
        queue.append(chunk(960));
    EXPECT_EQ(wakeNow(queue), true);
    queue.append(chunk(960)); // the consumer has not popped yet: the backlog is past the batch
    EXPECT_EQ(wakeNow(queue), true);
    EXPECT_EQ(queue.pop(24000)->size(), 5760);
    queue.append(chunk(960));
    // The pop emptied the queue, so the batch starts over and a single chunk is short of it again.
    EXPECT_EQ(wakeNow(queue), std::nullopt);

    // The capacity is smaller than the batch, so the batch can never fill and only an overflow or
    // a close can wake the consumer.
    RealtimeAudioQueue small(2000, 4800);
    small.append(chunk(960));
    small.append(chunk(960));
    EXPECT_EQ(wakeNow(small), std::nullopt);
    small.append(chunk(960)); // does not fit: the consumer wakes to meet the overflow
    EXPECT_EQ(wakeNow(small), true);
    EXPECT_THROW(small.pop(24000), RealtimeTranscriptionSessionError);
}

TEST(RealtimeAudioQueue, CancellingTheWaitEndsIt) {
    RealtimeAudioQueue queue(10000);
    CancellationSource source;
    const auto consumer = [&]() -> QCoro::Task<bool> {
        // Nothing is ever appended here, so the wait cannot end before the timer fires and the
        // source is still alive when it does.
        QTimer::singleShot(0, [&source] { source.cancel(); });
        co_return co_await queue.nextNotification(source.token());
    };
    // Cancelling raises an error instead of returning false, which keeps it distinct from a closed
    // queue.
    EXPECT_THROW(test::runSync(consumer()), CancellationError);
}

} // namespace
} // namespace corvel
