#include "audio/CaptureMix.h"

#include "audio/WavFileWriter.h"
#include "foundation/AppLogger.h"

#include <QFileInfo>

namespace corvel {

namespace {

constexpr auto mixPeriod = std::chrono::milliseconds(20);

} // namespace

QString CaptureMix::Finished::summary(double elapsedSeconds) const {
    return QStringLiteral("elapsed=") + QString::number(elapsedSeconds) +
           QStringLiteral("s writtenDuration=") +
           QString::number(static_cast<double>(writtenFrames) / sampleRate) + QStringLiteral("s file=") +
           (path.isEmpty() ? QStringLiteral("none") : QFileInfo(path).fileName());
}

CaptureMix::CaptureMix(QString recorderName)
    : pipeline_(std::move(recorderName), [](bool isError, const QString& line) {
        if (isError) {
            AppLogger::audio().error(line);
        } else {
            AppLogger::audio().info(line);
        }
    }) {}

uint64_t CaptureMix::droppedBuffers() const {
    return systemQueue_.droppedBuffers() + microphoneQueue_.droppedBuffers();
}

void CaptureMix::start(std::shared_ptr<WavFileWriter> writer, double sampleRate,
                       CapturePipeline::LevelCallback onLevel, CapturePipeline::ChunkCallback onChunk,
                       CapturePipeline::WriteHealthCallback onWriteHealth) {
    mixThread_.runSync([&] {
        systemQueue_.clear();
        microphoneQueue_.clear();
        pipeline_.start(std::move(writer), sampleRate, std::move(onLevel), std::move(onChunk),
                        std::move(onWriteHealth));
    });
}

void CaptureMix::startTicking(std::function<void()> tick) {
    mixThread_.startTimer(mixPeriod, std::move(tick));
}

void CaptureMix::tick(bool recording) {
    drainQueues();
    pipeline_.tick(recording);
}

CaptureMix::Finished CaptureMix::finish() {
    Finished finished;
    mixThread_.runSync([this, &finished] {
        drainQueues();
        pipeline_.drain();
        mixThread_.stopTimer();
        finished.writtenFrames = pipeline_.writtenFrameCount();
        finished.sampleRate = pipeline_.recordingSampleRate();
        finished.path = pipeline_.finish();
    });
    return finished;
}

void CaptureMix::abandon() {
    mixThread_.runSync([this] { pipeline_.finish(); });
}

void CaptureMix::setMuted(RecordingAudioSource source, bool muted) {
    const Source target = source == RecordingAudioSource::system ? Source::system : Source::microphone;
    mixThread_.runSync([this, muted, target] { pipeline_.setMuted(target, muted); });
}

void CaptureMix::drainQueues() {
    systemQueue_.drain([this](const CaptureFormat& format, std::span<const std::byte> bytes) {
        pipeline_.ingest(Source::system, format, bytes);
    });
    microphoneQueue_.drain([this](const CaptureFormat& format, std::span<const std::byte> bytes) {
        pipeline_.ingest(Source::microphone, format, bytes);
    });
}

} // namespace corvel
