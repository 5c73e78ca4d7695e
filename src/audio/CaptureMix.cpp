/*
 * Connects the two capture queues to the pipeline and keeps the pipeline's mixing state on the mix
 * thread. Each tick drains the queues, lets the pipeline mix and deliver, then reports new losses.
 * start, finish, abandon and setMuted enter that thread through runSync, which lets their lambdas
 * refer to the caller's locals. A recording goes through start, startTicking and finish; abandon
 * replaces the last two when starting fails.
 */
#include "audio/CaptureMix.h"

#include "audio/WavFileWriter.h"
#include "foundation/AppLogger.h"

#include <QFileInfo>

namespace corvel {

namespace {

// Five 20 ms steps every 100 ms: the same chunks at the same pace, but the mix and write threads
// wake ten times a second instead of fifty each. The live stream sends a batch every 100 ms and the
// levels show at most twelve times a second, so nothing downstream waits for it.
constexpr int stepsPerTick = 5;
constexpr auto mixPeriod = std::chrono::milliseconds(20) * stepsPerTick;
constexpr auto lossReportInterval = std::chrono::seconds(1);

} // namespace

// Duration comes from the frames written, not from the clock: 320000 frames at 16000 Hz give 20 s.
// Needs the nonzero sampleRate that finish fills in.
QString CaptureMix::Finished::summary(double elapsedSeconds) const {
    return QStringLiteral("elapsed=") + QString::number(elapsedSeconds) +
           QStringLiteral("s writtenDuration=") +
           QString::number(static_cast<double>(writtenFrames) / sampleRate) + QStringLiteral("s file=") +
           (path.isEmpty() ? QStringLiteral("none") : QFileInfo(path).fileName());
}

// recorderName_ is declared before pipeline_, so the name is copied before it is moved.
// writeThread_ is not constructed yet at this point; the pipeline's constructor may store its
// address but must not use it.
CaptureMix::CaptureMix(QString recorderName)
    : recorderName_(recorderName)
    , pipeline_(
          std::move(recorderName),
          [](bool isError, const QString& line) {
              if (isError) {
                  AppLogger::audio().error(line);
              } else {
                  AppLogger::audio().info(line);
              }
          },
          &writeThread_) {}

uint64_t CaptureMix::lostCount() const {
    return systemQueue_.droppedBuffers() + microphoneQueue_.droppedBuffers() + pipeline_.droppedChunks();
}

void CaptureMix::start(std::shared_ptr<WavFileWriter> writer, double sampleRate,
                       CapturePipeline::LevelCallback onLevel, CapturePipeline::ChunkCallback onChunk,
                       CapturePipeline::WriteHealthCallback onWriteHealth, OverflowCallback onOverflow) {
    mixThread_.runSync([&] {
        systemQueue_.clear();
        microphoneQueue_.clear();
        onOverflow_ = std::move(onOverflow);
        // Takes the running total as the baseline, so losses from an earlier recording are not
        // reported again in this one.
        reportedLosses_ = lostCount();
        lastLossReport_ = {};
        pipeline_.start(std::move(writer), sampleRate, std::move(onLevel), std::move(onChunk),
                        std::move(onWriteHealth));
    });
}

void CaptureMix::startTicking(std::function<void()> tick) {
    mixThread_.startTimer(mixPeriod, std::move(tick));
}

void CaptureMix::tick(bool recording) {
    // Queued audio has to reach the mixer before the steps consume it. Losses come last because
    // the pipeline's tick can itself drop chunks.
    drainQueues();
    pipeline_.tick(recording, stepsPerTick);
    reportLosses();
}

CaptureMix::Finished CaptureMix::finish() {
    Finished finished;
    mixThread_.runSync([this, &finished] {
        drainQueues();
        pipeline_.drain();
        mixThread_.stopTimer();
        finished.path = pipeline_.finish();
        // Read after pipeline_.finish, which waits for pending writes; any earlier and the count
        // could miss chunks still on their way to disk.
        finished.writtenFrames = pipeline_.writtenFrameCount();
        finished.sampleRate = pipeline_.recordingSampleRate();
        onOverflow_ = nullptr;
    });
    return finished;
}

// Neither drains the queues nor stops the timer, so it belongs before startTicking. The next start
// clears what is left queued.
void CaptureMix::abandon() {
    mixThread_.runSync([this] {
        pipeline_.finish();
        onOverflow_ = nullptr;
    });
}

void CaptureMix::setMuted(RecordingAudioSource source, bool muted) {
    const Source target = source == RecordingAudioSource::system ? Source::system : Source::microphone;
    mixThread_.runSync([this, muted, target] { pipeline_.setMuted(target, muted); });
}

void CaptureMix::reportLosses() {
    const uint64_t lost = lostCount();
    const auto now = std::chrono::steady_clock::now();
    // Returning here leaves reportedLosses_ alone, so held-back losses add up. With 3 lost at 0 s
    // and 2 more at 0.4 s, the first report says 3 and the one at 1 s says 2.
    if (lost == reportedLosses_ || now - lastLossReport_ < lossReportInterval) {
        return;
    }
    const uint64_t fresh = lost - reportedLosses_;
    reportedLosses_ = lost;
    lastLossReport_ = now;
    AppLogger::audio().error(recorderName_ +
                             QStringLiteral(": capture queue overflow dropped=%1").arg(fresh));
    if (onOverflow_) {
        onOverflow_(fresh);
    }
}

// ingest copies or converts the bytes before it returns, which it must, because drain releases the
// slot to the producer right after the callback.
void CaptureMix::drainQueues() {
    systemQueue_.drain([this](const CaptureFormat& format, std::span<const std::byte> bytes) {
        pipeline_.ingest(Source::system, format, bytes);
    });
    microphoneQueue_.drain([this](const CaptureFormat& format, std::span<const std::byte> bytes) {
        pipeline_.ingest(Source::microphone, format, bytes);
    });
}

} // namespace corvel
