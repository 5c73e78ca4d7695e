/*
 * Checks the decision of how to resume a broken realtime stream, and the buffer memory such a
 * resume replays from. The decision tests start from one ordinary input, change a few fields per
 * case and compare the four results: whether resuming is possible, the byte to resume from, the
 * byte where live audio begins, and the failure message. Positions are byte offsets, written as
 * seconds times kRate. The memory tests follow the start offset through several trims and look at
 * how buffers are grouped into frames.
 */
#include "transcription/RealtimeResumePlan.h"

#include "transcription/RealtimeReplayMemory.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

constexpr qint64 kRate = 48000;

// The stream stands at 20 s, 15 s are acknowledged, and both the floor and the replay memory begin
// at 10 s. The pending frame of 24000 bytes is half a second at kRate.
RealtimeResumePlan::Input base() {
    RealtimeResumePlan::Input input;
    input.floor = 10 * kRate;
    input.replayStart = 10 * kRate;
    input.streamOffset = 20 * kRate;
    input.lastAck = 15 * kRate;
    input.pendingFrameSize = 24000;
    return input;
}

// In the table an empty optional means that the plan must leave that offset unset, which is not
// the same as offset 0.
TEST(RealtimeResumePlan, Decisions) {
    struct Case {
        const char* name;
        std::function<void(RealtimeResumePlan::Input&)> change;
        bool possible;
        std::optional<qint64> resumeBytes;
        std::optional<qint64> liveFromBytes;
        QString failure;
    };
    // The live point lies after the pending frame: 960000 + 24000 = 984000.
    const qint64 live = 20 * kRate + 24000;
    const Case cases[] = {
        {"floor in memory: catch-up from it", [](auto&) {}, true, 10 * kRate, live, {}},
        {"floor below memory without the WAV: memory start",
         [](auto& in) { in.floor = 5 * kRate; },
         true,
         10 * kRate,
         live,
         {}},
        {"floor below memory with the WAV",
         [](auto& in) {
             // With the file available the plan can go back to 5 s; without it, the case above has
             // to start at 10 s, where memory begins.
             in.floor = 5 * kRate;
             in.wavHoldsBelowMemory = true;
         },
         true,
         5 * kRate,
         live,
         {}},
        {"nothing acknowledged, nothing on disk: a gap",
         [](auto& in) { in.lastAck.reset(); },
         true,
         {},
         {},
         {}},
        {"nothing acknowledged, audio on disk",
         [](auto& in) {
             in.lastAck.reset();
             // The same missing acknowledgement is accepted as a gap when the disk queue is empty,
             // but fails once audio waits there.
             in.queueOnDisk = 1000;
         },
         false,
         {},
         {},
         RealtimeResumePlan::fellBehindMessage()},
        {"all acknowledged: catch-up from the ack",
         [](auto& in) {
             in.lastAck = in.streamOffset;
             in.floor = in.replayStart = in.streamOffset;
             // Queued audio pushes the live point further out: 984000 + 1440000 = 2424000.
             in.queueBacklog = 30 * kRate;
         },
         true,
         20 * kRate,
         live + 30 * kRate,
         {}},
        {"backlog exactly the cap is accepted",
         [](auto& in) {
             in.lastAck = in.streamOffset;
             in.floor = in.replayStart = in.streamOffset;
             // Backlog and pending frame count together: 43176000 + 24000 is exactly 900 s, or
             // 43200000 bytes, and the limit itself still passes.
             in.queueBacklog = 900 * kRate - 24000;
         },
         true,
         20 * kRate,
         20 * kRate + 900 * kRate,
         {}},
        {"backlog past the cap",
         [](auto& in) {
             in.lastAck = in.streamOffset;
             in.floor = in.replayStart = in.streamOffset;
             // Two bytes more than the case above, 43200002 in total, and the plan is refused.
             in.queueBacklog = 900 * kRate - 23998;
             in.queueOnDisk = 1;
         },
         false,
         {},
         {},
         RealtimeResumePlan::offlineTooLongMessage()},
        {"under a second behind opens plainly",
         [](auto& in) {
             // Only 1000 + 960 = 1960 bytes are behind, less than the 48000 of one second, so
             // there is a resume offset but no live point.
             in.floor = in.replayStart = in.streamOffset - 1000;
             in.lastAck = in.streamOffset;
             in.pendingFrameSize = 960;
         },
         true,
         20 * kRate - 1000,
         {},
         {}},
        {"a server cap moves the live point ahead",
         [](auto& in) { in.serverCatchUpLimitSeconds = 600; },
         true,
         10 * kRate,
         live + (10 * kRate + 24000) / 39 / 2 * 2,
         {}},
    };
    for (const Case& c : cases) {
        RealtimeResumePlan::Input input = base();
        c.change(input);
        const RealtimeResumePlan plan = RealtimeResumePlan::decide(input);
        EXPECT_EQ(plan.possible, c.possible) << c.name;
        EXPECT_EQ(plan.resumeBytes, c.resumeBytes) << c.name;
        EXPECT_EQ(plan.liveFromBytes, c.liveFromBytes) << c.name;
        EXPECT_EQ(plan.failureMessage, c.failure) << c.name;
    }
}

TEST(RealtimeReplayMemory, TrimsToTheTargetAndCoalescesWholeBuffers) {
    RealtimeReplayMemory memory;
    for (const char* bytes : {"abcd", "efgh", "ij"})
        memory.append(QByteArray(bytes));
    // The ten bytes lie in buffers of 4, 4 and 2. Trimming to 6 drops the first buffer and two
    // bytes of the second, leaving "gh" and "ij".
    memory.trim(6); // inside the second buffer: its tail stays
    EXPECT_EQ(memory.start(), 6);
    ASSERT_EQ(memory.chunks().size(), 2u);
    EXPECT_EQ(memory.chunks().front(), QByteArray("gh"));
    memory.trim(100); // never past the end
    EXPECT_EQ(memory.start(), 10);
    EXPECT_TRUE(memory.chunks().empty());
    // A target before the current start changes nothing, since trimmed bytes cannot come back.
    memory.trim(3);
    EXPECT_EQ(memory.start(), 10);

    // The empty buffer vanishes. 4000 + 30000 and 30000 + 100 both exceed 24000, so no neighbours
    // are joined, and the 30000 buffer stays whole although it is over the limit itself.
    const std::deque<QByteArray> buffers{QByteArray(4000, 'a'), QByteArray(), QByteArray(30000, 'b'),
                                         QByteArray(100, 'c')};
    QList<qsizetype> sizes;
    for (const QByteArray& frame : RealtimeReplayMemory::coalesce(buffers, 24000))
        sizes.append(frame.size());
    EXPECT_EQ(sizes, (QList<qsizetype>{4000, 30000, 100}));
}

} // namespace
} // namespace corvel
