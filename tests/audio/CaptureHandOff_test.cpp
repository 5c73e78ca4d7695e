/*
 * Tests how captured audio travels from the thread that delivers it to the one that mixes it and
 * on to the disk. CaptureBufferQueue stores buffers in a fixed number of slots, MixThread runs
 * posted work and a timer, and CaptureMix joins a queue per source with mixing and writing. The
 * threaded tests wait for conditions rather than for fixed times, and hold threads at chosen
 * points, so their results do not depend on machine speed.
 */
#include "audio/CaptureBufferQueue.h"
#include "audio/CaptureMix.h"
#include "audio/MixThread.h"
#include "audio/WavFileWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using corvel::CaptureBufferQueue;
using corvel::CaptureFormat;
using Source = corvel::CaptureMix::Source;

namespace {

// One frame is 2 channels of 4 bytes, so 8 bytes; the slot arithmetic below rests on this.
const CaptureFormat stereoFloat{CaptureFormat::SampleType::float32, 48000, 2};

std::vector<std::byte> bytes(size_t count, unsigned char fill) {
    return std::vector<std::byte>(count, std::byte{fill});
}

} // namespace

TEST(CaptureBufferQueue, SplitsLargeBuffersOnFrameBoundariesInOrder) {
    CaptureBufferQueue queue(64, 8);                     // 8 frames of stereo float per slot
    ASSERT_TRUE(queue.push(stereoFloat, bytes(200, 1))); // 25 frames: 8 + 8 + 8 + 1
    ASSERT_TRUE(queue.push(stereoFloat, bytes(8, 2)));
    std::vector<size_t> sizes;
    std::vector<unsigned char> firstBytes;
    queue.drain([&](const CaptureFormat& format, std::span<const std::byte> data) {
        EXPECT_EQ(format, stereoFloat);
        sizes.push_back(data.size());
        firstBytes.push_back(static_cast<unsigned char>(data.front()));
    });
    // The 200 bytes split into 3 * 64 + 8. The next push has the same format but still gets a slot
    // of its own instead of filling up the short one.
    EXPECT_EQ(sizes, (std::vector<size_t>{64, 64, 64, 8, 8}));
    EXPECT_EQ(firstBytes, (std::vector<unsigned char>{1, 1, 1, 1, 2}));
}

TEST(CaptureBufferQueue, DropsWholeBuffersWhenFullAndCountsThem) {
    CaptureBufferQueue queue(64, 4);
    // 192 bytes take three of the four slots.
    ASSERT_TRUE(queue.push(stereoFloat, bytes(192, 1)));
    EXPECT_FALSE(queue.push(stereoFloat, bytes(128, 2))) << "only one slot left for two";
    // Counts refused pushes, not slots: the 128 bytes needed two slots but count once.
    EXPECT_EQ(queue.droppedBuffers(), 1U);
    // The refused push stored nothing, not even its first half, so the last slot is still free.
    ASSERT_TRUE(queue.push(stereoFloat, bytes(64, 3)));
    size_t drained = queue.drain([](const CaptureFormat&, std::span<const std::byte>) {});
    EXPECT_EQ(drained, 4U);
    EXPECT_TRUE(queue.push(stereoFloat, bytes(128, 4))) << "room again after the drain";
}

TEST(CaptureBufferQueue, CarriesEveryByteAcrossThreads) {
    CaptureBufferQueue queue(4096, 16);
    const CaptureFormat mono{CaptureFormat::SampleType::float32, 48000, 1};
    constexpr int buffers = 2000;
    std::thread producer([&] {
        // The index moves on only after a successful push, so a buffer refused by a full queue is
        // tried again and order is kept.
        for (int i = 0; i < buffers;) {
            std::vector<std::byte> data(480 * 4, std::byte{static_cast<unsigned char>(i & 0xFF)});
            if (queue.push(mono, data)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    size_t received = 0;
    int expected = 0;
    bool ordered = true;
    while (received < static_cast<size_t>(buffers) * 480 * 4) {
        queue.drain([&](const CaptureFormat&, std::span<const std::byte> data) {
            // Each buffer has 1920 bytes and fits one 4096-byte slot, so one callback means one
            // buffer. Its fill byte is the buffer number modulo 256.
            ordered = ordered && static_cast<unsigned char>(data.front()) == (expected & 0xFF);
            ++expected;
            received += data.size();
        });
    }
    producer.join();
    EXPECT_TRUE(ordered);
}

TEST(MixThread, RunsPostedWorkInOrderAndTicksUntilStopped) {
    corvel::MixThread thread;
    std::vector<int> order;
    thread.post([&] { order.push_back(1); });
    thread.post([&] { order.push_back(2); });
    // Runs behind the two posted tasks and returns only when done, so the vector can be read here
    // without a lock.
    thread.runSync([&] {
        order.push_back(3);
        EXPECT_TRUE(thread.isMixThread());
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    std::atomic<int> ticks{0};
    thread.startTimer(std::chrono::milliseconds(1), [&] { ++ticks; });
    while (ticks < 5) {
        std::this_thread::yield();
    }
    // Stopping on the mix thread itself means that no tick is running at that moment, so the count
    // read next is final.
    thread.runSync([&] { thread.stopTimer(); });
    const int stoppedAt = ticks;
    // One more round trip through the thread gives a leftover tick the chance to show up.
    thread.runSync([] {});
    EXPECT_EQ(ticks, stoppedAt);
}

namespace {

// Holds whoever calls wait() until release().
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers a release() that comes before wait(), and wake-ups without cause.
        // Nothing closes the gate again, so later callers pass straight through.
        opened_.wait(lock, [this] { return open_; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Waits (generously, never timing anything) until `condition` holds.
template <typename Condition>
bool eventually(Condition condition) {
    // Gives up after 30000 sleeps of a millisecond, at least 30 seconds, but returns as soon as
    // the condition holds.
    for (int i = 0; i < 30000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

class CaptureMixTest : public ::testing::Test {
protected:
    std::shared_ptr<corvel::WavFileWriter> newWriter() {
        return std::make_shared<corvel::WavFileWriter>(path(), 24000);
    }
    QString path() const { return dir_.filePath(QStringLiteral("mix.wav")); }
    std::vector<int16_t> fileSamples() const {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Skips the 44-byte WAV header.
        const QByteArray data = file.readAll().mid(44);
        std::vector<int16_t> samples(static_cast<size_t>(data.size()) / 2);
        std::memcpy(samples.data(), data.constData(), samples.size() * 2);
        return samples;
    }

    // Declared before the mix, so it is destroyed after it and the folder outlasts the writer.
    QTemporaryDir dir_;
    corvel::CaptureMix mix_{QStringLiteral("TestRecorder")};
    const CaptureFormat recording_ = CaptureFormat::recording(24000);
};

} // namespace

TEST_F(CaptureMixTest, ADiskThatStallsLosesNothingAndTheCaptureQueueKeepsDraining) {
    // The chunk callback runs on the thread that writes, right after each write: holding it
    // is a disk that stopped answering.
    Gate disk;
    std::atomic<bool> stalled{false};
    std::atomic<uint64_t> lost{0};
    mix_.start(
        newWriter(), 24000, {},
        [&](QByteArrayView) {
            // Only the first chunk blocks; the exchange lets later ones pass.
            if (!stalled.exchange(true)) {
                disk.wait();
            }
        },
        {}, [&](uint64_t count) { lost += count; });
    mix_.startTicking([this] { mix_.tick(true); });
    // With the silence flag set, ticks produce chunks before any audio arrives, so the stall can
    // be in place before the first sample is sent.
    ASSERT_TRUE(eventually([&] { return stalled.load(); }));

    // Six seconds of numbered samples in 10 ms buffers, as the sound server delivers them,
    // half a second at a time: more than the capture queue holds while the disk is stuck.
    std::vector<int16_t> sent;
    for (int batch = 0; batch < 12; ++batch) {
        for (int buffer = 0; buffer < 50; ++buffer) {
            std::vector<int16_t> samples(240);
            for (int16_t& sample : samples) {
                // Runs from 1 to 30000 and starts over, so it fits 16 bits and is never zero. A
                // zero in the file can therefore only be padding.
                sample = static_cast<int16_t>(sent.size() % 30000 + 1);
                sent.push_back(sample);
            }
            ASSERT_TRUE(mix_.queue(Source::system).push(recording_, std::as_bytes(std::span(samples))));
        }
        // An empty queue shows that the mix took the batch in although the write thread is still
        // held.
        ASSERT_TRUE(eventually([&] { return mix_.queue(Source::system).queuedSlots() == 0; }))
            << "the mix stopped taking in audio while the disk stalled";
    }
    // Has to come before finish(), whose frame count includes the chunks still waiting behind the
    // stalled write.
    disk.release();
    const auto finished = mix_.finish();

    std::vector<int16_t> recorded;
    for (const int16_t sample : fileSamples()) {
        if (sample != 0) {
            recorded.push_back(sample); // silence pads the ticks that found nothing new
        }
    }
    // Equality proves both that nothing was lost and that the order survived.
    EXPECT_EQ(recorded, sent);
    EXPECT_EQ(lost.load(), 0U);
    EXPECT_EQ(finished.writtenFrames, static_cast<int64_t>(fileSamples().size()));
}

TEST_F(CaptureMixTest, AnOverflowThatStillHappensIsReportedWithItsCount) {
    std::atomic<uint64_t> lost{0};
    mix_.start(newWriter(), 24000, {}, {}, {}, [&](uint64_t count) { lost += count; });
    // No ticks yet: the queue's slots fill, and what does not fit is dropped whole.
    const std::vector<int16_t> samples(240, 7);
    // Each 240-sample buffer takes one slot, so exactly 72 pushes find the queue full.
    const size_t pushes = corvel::CaptureBufferQueue::defaultSlotCount + 72;
    for (size_t i = 0; i < pushes; ++i) {
        mix_.queue(Source::microphone).push(recording_, std::as_bytes(std::span(samples)));
    }
    mix_.startTicking([this] { mix_.tick(true); });
    ASSERT_TRUE(eventually([&] { return lost.load() != 0; }));
    mix_.finish();
    // The callback's counts are added up, so they have to be increments for the sum to match
    // lostCount().
    EXPECT_EQ(lost.load(), 72U);
    EXPECT_EQ(mix_.lostCount(), 72U);
}
