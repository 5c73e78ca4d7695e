#pragma once

#include "audio/CaptureBufferQueue.h"
#include "audio/CapturePipeline.h"
#include "audio/MixThread.h"
#include "audio/RecordingAudioSource.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvel {

class WavFileWriter;

// The mixing half of a recorder, whatever it captures from: a lock-free queue per source that the
// capture threads fill, the pipeline that converts, mixes and writes what they hold, and the mix
// thread that drives the pipeline every 20 ms.
//
// The mix thread is declared last, so it stops before the queues and the pipeline it feeds go.
class CaptureMix {
public:
    using Source = CapturePipeline::Source;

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
    uint64_t droppedBuffers() const;

    // Forgets anything still queued and resets the pipeline for a new recording into `writer`.
    void start(std::shared_ptr<WavFileWriter> writer, double sampleRate,
               CapturePipeline::LevelCallback onLevel, CapturePipeline::ChunkCallback onChunk,
               CapturePipeline::WriteHealthCallback onWriteHealth);
    // Runs `tick` on the mix thread at once, then every 20 ms until finish.
    void startTicking(std::function<void()> tick);
    // Mix thread only: hands everything queued to the pipeline, then runs one pipeline step.
    void tick(bool recording);
    // Writes what is still queued, stops the ticks and closes the file.
    Finished finish();
    // Closes the file of a start that failed.
    void abandon();

    // Takes effect before it returns.
    void setMuted(RecordingAudioSource source, bool muted);

private:
    void drainQueues();

    CapturePipeline pipeline_;
    CaptureBufferQueue systemQueue_;
    CaptureBufferQueue microphoneQueue_;
    MixThread mixThread_;
};

} // namespace corvel
