#pragma once

#include "audio/CaptureBufferQueue.h"
#include "audio/CapturePipeline.h"
#include "audio/MixThread.h"
#include "audio/RecordingAudioSource.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvel {

class WavFileWriter;

// The mixing half of a recorder, whatever it captures from: a lock-free queue per source that the
// capture threads fill, the pipeline that converts and mixes what they hold, the mix thread that
// drives the pipeline in 20 ms steps, five every 100 ms, and the write thread that puts the mixed chunks on
// disk and hands them on. Audio lost on the way (a capture queue or the chunks waiting for the disk ran over)
// is logged and reported through the overflow callback.
//
// The threads are declared last, so they stop before the queues and the pipeline they use go.
class CaptureMix {
public:
    using Source = CapturePipeline::Source;
    // Buffers or chunks lost since the last report; on the mix thread, at most once a second.
    using OverflowCallback = std::function<void(uint64_t lost)>;

    // What a finished recording left behind.
    struct Finished {
        QString path; // empty when no file was open
        int64_t writtenFrames = 0;
        double sampleRate = 0.0;

        // "elapsed=…s writtenDuration=…s file=…" for the recorder's stop line.
        QString summary(double elapsedSeconds) const;
    };

    // `recorderName` starts every line the pipeline logs.
    explicit CaptureMix(QString recorderName);

    // Capture threads push into these; the mix thread drains them.
    CaptureBufferQueue& queue(Source source) {
        return source == Source::system ? systemQueue_ : microphoneQueue_;
    }
    // Everything lost on the way to the file since this mix was made.
    uint64_t lostCount() const;

    // Forgets anything still queued and resets the pipeline for a new recording into `writer`.
    // The level and chunk callbacks run on the write thread.
    void start(std::shared_ptr<WavFileWriter> writer, double sampleRate,
               CapturePipeline::LevelCallback onLevel, CapturePipeline::ChunkCallback onChunk,
               CapturePipeline::WriteHealthCallback onWriteHealth, OverflowCallback onOverflow = {});
    // Runs `tick` on the mix thread at once, then every 100 ms until finish.
    void startTicking(std::function<void()> tick);
    // Mix thread only: hands everything queued to the pipeline, runs the pipeline's five 20 ms
    // steps of one tick and reports losses.
    void tick(bool recording);
    // Writes what is still queued, stops the ticks and closes the file.
    Finished finish();
    // Closes the file of a start that failed.
    void abandon();

    // Takes effect before it returns.
    void setMuted(RecordingAudioSource source, bool muted);

private:
    void drainQueues();
    void reportLosses();

    QString recorderName_;
    CapturePipeline pipeline_;
    CaptureBufferQueue systemQueue_;
    CaptureBufferQueue microphoneQueue_;
    // Mix thread only.
    OverflowCallback onOverflow_;
    uint64_t reportedLosses_ = 0;
    std::chrono::steady_clock::time_point lastLossReport_{};
    MixThread writeThread_{"corvel-write"};
    MixThread mixThread_{"corvel-mix"};
};

} // namespace corvel
