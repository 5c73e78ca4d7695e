#include "audio/MixedChunkWriter.h"

#include <cstring>

namespace corvel {

MixedChunkWriter::MixedChunkWriter(LogCallback log)
    : log_(std::move(log)) {}

void MixedChunkWriter::start(std::shared_ptr<WavFileWriter> writer, double sampleRate, LevelCallback onLevel,
                             ChunkCallback onChunk, WriteHealthCallback onWriteHealth) {
    writer_ = std::move(writer);
    onLevel_ = std::move(onLevel);
    onChunk_ = std::move(onChunk);
    onWriteHealth_ = std::move(onWriteHealth);
    framesPerHeaderRefresh_ = static_cast<int64_t>(sampleRate);
    writtenFrameCount_ = 0;
    framesSinceHeaderRefresh_ = 0;
    consecutiveFailures_ = 0;
    failureReported_ = false;
}

void MixedChunkWriter::write(const MixedAudioChunk& chunk) {
    if (!writer_ || !writer_->isOpen()) {
        return;
    }
    if (const int error = writer_->append(chunk.samples); error != 0) {
        noteFailure(error);
        // The file lost this chunk (a full disk, say) but the recording goes on: the live stream
        // still gets it, so the service keeps the audio the disk refused and the levels keep moving.
        handOn(chunk);
        return;
    }
    noteWritten(static_cast<int64_t>(chunk.samples.size()));
    handOn(chunk);
}

void MixedChunkWriter::write(std::span<const MixedAudioChunk> chunks) {
    if (chunks.size() == 1) {
        write(chunks.front());
        return;
    }
    if (chunks.empty() || !writer_ || !writer_->isOpen()) {
        return;
    }
    joined_.clear();
    for (const MixedAudioChunk& chunk : chunks) {
        joined_.insert(joined_.end(), chunk.samples.begin(), chunk.samples.end());
    }
    if (writer_->append(joined_) != 0) {
        // The file took none of it (a partial write is cut back): find out chunk by chunk what fits.
        for (const MixedAudioChunk& chunk : chunks) {
            write(chunk);
        }
        return;
    }
    noteWritten(static_cast<int64_t>(joined_.size()));
    for (const MixedAudioChunk& chunk : chunks) {
        handOn(chunk);
    }
}

void MixedChunkWriter::noteWritten(int64_t frames) {
    if (failureReported_) {
        log_(false, QStringLiteral("writes resumed after %1 failed chunks").arg(consecutiveFailures_));
        failureReported_ = false;
        if (onWriteHealth_) {
            onWriteHealth_(false, 0, 0);
        }
    }
    consecutiveFailures_ = 0;
    writtenFrameCount_ += frames;
    framesSinceHeaderRefresh_ += frames;
    // Keep the header's sizes no more than a second behind, so a killed process leaves a file
    // that every reader takes whole.
    if (framesSinceHeaderRefresh_ >= framesPerHeaderRefresh_) {
        framesSinceHeaderRefresh_ = 0;
        if (const int error = writer_->refreshHeader(); error != 0) {
            log_(true, QStringLiteral("header refresh failed: ") + QString::fromUtf8(std::strerror(error)));
        }
    }
}

void MixedChunkWriter::handOn(const MixedAudioChunk& chunk) {
    if (onChunk_) {
        onChunk_(QByteArrayView(reinterpret_cast<const char*>(chunk.samples.data()),
                                static_cast<qsizetype>(chunk.samples.size() * sizeof(int16_t))));
    }
    if (onLevel_) {
        onLevel_(chunk.systemLevel, chunk.microphoneLevel);
    }
}

QString MixedChunkWriter::finish() {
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

void MixedChunkWriter::noteFailure(int error) {
    ++consecutiveFailures_;
    // The first failure and then one line a second: a full disk must show in the log without
    // flooding it fifty times a second.
    if (consecutiveFailures_ == 1 || consecutiveFailures_ % failureReportThreshold == 0) {
        log_(true, QStringLiteral("write failed: %1 (consecutive=%2)")
                       .arg(QString::fromUtf8(std::strerror(error)))
                       .arg(consecutiveFailures_));
    }
    if (consecutiveFailures_ >= failureReportThreshold && !failureReported_) {
        failureReported_ = true;
        if (onWriteHealth_) {
            onWriteHealth_(true, error, consecutiveFailures_);
        }
    }
}

} // namespace corvel
