#include "audio/CapturePipeline.h"

#include <cstring>

namespace corvel {

CapturePipeline::CapturePipeline(QString logPrefix, LogCallback log)
    : logPrefix_(std::move(logPrefix))
    , log_(std::move(log)) {}

void CapturePipeline::start(std::shared_ptr<WavFileWriter> writer, double sampleRate, LevelCallback onLevel,
                            ChunkCallback onChunk, WriteHealthCallback onWriteHealth) {
    mixer_.reset();
    converters_[0].reset();
    converters_[1].reset();
    writer_ = std::move(writer);
    onLevel_ = std::move(onLevel);
    onChunk_ = std::move(onChunk);
    onWriteHealth_ = std::move(onWriteHealth);
    recordingSampleRate_ = sampleRate;
    mixChunkFrames_ = chunkFrames(sampleRate);
    writtenFrameCount_ = 0;
    framesSinceHeaderRefresh_ = 0;
    framesEnqueued_[0] = 0;
    framesEnqueued_[1] = 0;
    consecutiveWriteFailures_ = 0;
    writeFailureReported_ = false;
}

AudioSampleMixer::Source CapturePipeline::mixerSource(Source source) {
    return source == Source::system ? AudioSampleMixer::Source::system : AudioSampleMixer::Source::microphone;
}

void CapturePipeline::ingest(Source source, const CaptureFormat& format, std::span<const std::byte> bytes) {
    const CaptureFormat recordingFormat = CaptureFormat::recording(recordingSampleRate_);
    converted_.clear();
    if (format == recordingFormat) {
        const size_t count = bytes.size() / sizeof(int16_t);
        converted_.resize(count);
        std::memcpy(converted_.data(), bytes.data(), count * sizeof(int16_t));
    } else {
        auto& converter = converters_[index(source)];
        if (!converter || !(converter->inputFormat() == format)) {
            QString error;
            converter = CaptureConverter::create(format, recordingSampleRate_, &error);
            if (!converter) {
                log(true, QStringLiteral("failed to create sample-rate converter: ") + error);
                return;
            }
        }
        QString error;
        if (!converter->convert(bytes, converted_, &error)) {
            log(true, QStringLiteral("conversion failed: ") + error);
            return;
        }
    }
    if (converted_.empty()) {
        return;
    }
    mixer_.append(mixerSource(source), converted_);
    framesEnqueued_[index(source)] += static_cast<int64_t>(converted_.size());
}

void CapturePipeline::tick(bool recording) {
    if (!recording && !mixer_.hasUnreadSamples()) {
        return;
    }
    const MixedAudioChunk chunk = mixer_.mixedChunk(mixChunkFrames_, recording);
    if (!chunk.isEmpty()) {
        writeMixedSamples(chunk);
    }
}

void CapturePipeline::drain() {
    converters_[0].reset();
    converters_[1].reset();
    while (true) {
        const MixedAudioChunk chunk = mixer_.mixedChunk(mixChunkFrames_, false);
        if (chunk.isEmpty()) {
            break;
        }
        writeMixedSamples(chunk);
    }
}

QString CapturePipeline::finish() {
    QString path;
    if (writer_) {
        path = writer_->path();
        writer_->close();
        writer_.reset();
    }
    onLevel_ = nullptr;
    onChunk_ = nullptr;
    onWriteHealth_ = nullptr;
    return path;
}

void CapturePipeline::setMuted(Source source, bool muted) {
    mixer_.setMuted(mixerSource(source), muted);
}

void CapturePipeline::writeMixedSamples(const MixedAudioChunk& chunk) {
    if (!writer_ || !writer_->isOpen()) {
        return;
    }
    if (const int error = writer_->append(chunk.samples); error != 0) {
        noteWriteFailure(error);
        return;
    }
    if (writeFailureReported_) {
        log(false, QStringLiteral("writes resumed after %1 failed chunks").arg(consecutiveWriteFailures_));
        writeFailureReported_ = false;
        if (onWriteHealth_) {
            onWriteHealth_(false, 0, 0);
        }
    }
    consecutiveWriteFailures_ = 0;
    const auto frames = static_cast<int64_t>(chunk.samples.size());
    writtenFrameCount_ += frames;
    framesSinceHeaderRefresh_ += frames;
    // Keep the header's sizes no more than a second behind, so a killed process leaves a file
    // that every reader takes whole.
    if (framesSinceHeaderRefresh_ >= static_cast<int64_t>(recordingSampleRate_)) {
        framesSinceHeaderRefresh_ = 0;
        if (const int error = writer_->refreshHeader(); error != 0) {
            log(true, QStringLiteral("header refresh failed: ") + QString::fromUtf8(std::strerror(error)));
        }
    }
    if (onChunk_) {
        onChunk_(QByteArrayView(reinterpret_cast<const char*>(chunk.samples.data()),
                                static_cast<qsizetype>(chunk.samples.size() * sizeof(int16_t))));
    }
    if (onLevel_) {
        onLevel_(chunk.systemLevel, chunk.microphoneLevel);
    }
}

void CapturePipeline::noteWriteFailure(int error) {
    ++consecutiveWriteFailures_;
    // The first failure and then one line a second: a full disk must show in the log without
    // flooding it fifty times a second.
    if (consecutiveWriteFailures_ == 1 || consecutiveWriteFailures_ % writeFailureReportThreshold == 0) {
        log(true, QStringLiteral("write failed: %1 (consecutive=%2)")
                      .arg(QString::fromUtf8(std::strerror(error)))
                      .arg(consecutiveWriteFailures_));
    }
    if (consecutiveWriteFailures_ >= writeFailureReportThreshold && !writeFailureReported_) {
        writeFailureReported_ = true;
        if (onWriteHealth_) {
            onWriteHealth_(true, error, consecutiveWriteFailures_);
        }
    }
}

void CapturePipeline::log(bool isError, const QString& line) const {
    if (log_) {
        log_(isError, logPrefix_ + QStringLiteral(": ") + line);
    }
}

} // namespace corvel
