#pragma once

#include <QtGlobal>

namespace corvel {

// The time limits and memory bounds of live transcription; tests shorten or widen them.
struct LiveTranscriptionLimits {
    double stopDrainIdleTimeout = 30; // seconds without a successful send before a drain at stop gives up
    double liveSendIdleTimeout = 30;  // seconds one send may stay in flight before the session is replaced
    qint64 sendQueueMemoryBytes = 8 * 1024 * 1024;
    double replayWindowSeconds = 300;
    // Audio gathered before the send loop is woken: one wake-up and one frame per 100 ms of live audio
    // instead of one per 20 ms chunk. 0 wakes it for every chunk.
    double wakeBatchSeconds = 0.1;
};

} // namespace corvel
