#pragma once

#include <QtGlobal>

namespace corvel {

// The time limits and memory bounds of live transcription; tests shorten or widen them.
struct LiveTranscriptionLimits {
    double stopDrainIdleTimeout = 30; // seconds without a successful send before a drain at stop gives up
    double liveSendIdleTimeout = 30;  // seconds one send may stay in flight before the session is replaced
    qint64 sendQueueMemoryBytes = 8 * 1024 * 1024;
    double replayWindowSeconds = 300;
    // Audio gathered before the send loop is woken: live audio goes out as frames of half a second, the
    // largest a frame may be, so the main thread pays a wake-up, a socket write and the service's
    // acknowledgements twice a second instead of fifty times. 0 wakes it for every chunk.
    double wakeBatchSeconds = 0.5;
};

} // namespace corvel
