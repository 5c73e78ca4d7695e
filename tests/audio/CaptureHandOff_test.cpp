#include "audio/CaptureBufferQueue.h"
#include "audio/MixThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using corvel::CaptureBufferQueue;
using corvel::CaptureFormat;

namespace {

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
    EXPECT_EQ(sizes, (std::vector<size_t>{64, 64, 64, 8, 8}));
    EXPECT_EQ(firstBytes, (std::vector<unsigned char>{1, 1, 1, 1, 2}));
}

TEST(CaptureBufferQueue, DropsWholeBuffersWhenFullAndCountsThem) {
    CaptureBufferQueue queue(64, 4);
    ASSERT_TRUE(queue.push(stereoFloat, bytes(192, 1)));
    EXPECT_FALSE(queue.push(stereoFloat, bytes(128, 2))) << "only one slot left for two";
    EXPECT_EQ(queue.droppedBuffers(), 1U);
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
    thread.runSync([&] { thread.stopTimer(); });
    const int stoppedAt = ticks;
    thread.runSync([] {});
    EXPECT_EQ(ticks, stoppedAt);
}
