/*
 * Converts each source's buffers to the recording format, mixes them in fixed chunks and hands the
 * chunks to output_. ingest fills the mixer, tick and drain take chunks out, and deliver passes
 * them on, either directly or as a task on the write thread. With a write thread, output_ is
 * started, written and finished there, and pendingChunks_ limits how much may wait. Call start
 * first, then ingest and tick, then drain before finish so the queued remainder is written.
 */
#include "audio/CapturePipeline.h"

#include "audio/MixThread.h"

#include <algorithm>
#include <cstring>

namespace corvel {

// The lambda says this->log because the parameter log hides the method and has already been moved
// from.
CapturePipeline::CapturePipeline(QString logPrefix, LogCallback log, MixThread* writeThread)
    : logPrefix_(std::move(logPrefix))
    , log_(std::move(log))
    , writeThread_(writeThread)
    , output_([this](bool isError, const QString& line) { this->log(isError, line); }) {}

void CapturePipeline::start(std::shared_ptr<WavFileWriter> writer, double sampleRate, LevelCallback onLevel,
                            ChunkCallback onChunk, WriteHealthCallback onWriteHealth) {
    mixer_.reset();
    converters_[0].reset();
    converters_[1].reset();
    recordingSampleRate_ = sampleRate;
    // Truncates to whole frames: 16000 Hz gives 320, 11025 Hz gives 220 rather than 220.5.
    mixChunkFrames_ = chunkFrames(sampleRate);
    framesEnqueued_[0] = 0;
    framesEnqueued_[1] = 0;
    auto startOutput = [&] {
        output_.start(std::move(writer), sampleRate, std::move(onLevel), std::move(onChunk),
                      std::move(onWriteHealth));
    };
    if (writeThread_ != nullptr) {
        // Has to wait for completion, since startOutput refers to this call's parameters.
        writeThread_->runSync(startOutput);
    } else {
        startOutput();
    }
}

AudioSampleMixer::Source CapturePipeline::mixerSource(Source source) {
    return source == Source::system ? AudioSampleMixer::Source::system : AudioSampleMixer::Source::microphone;
}

void CapturePipeline::ingest(Source source, const CaptureFormat& format, std::span<const std::byte> bytes) {
    const CaptureFormat recordingFormat = CaptureFormat::recording(recordingSampleRate_);
    converted_.clear();
    // Audio already in the recording format skips the converter and is copied as is; an odd
    // trailing byte is ignored.
    if (format == recordingFormat) {
        const size_t count = bytes.size() / sizeof(int16_t);
        converted_.resize(count);
        std::memcpy(converted_.data(), bytes.data(), count * sizeof(int16_t));
    } else {
        auto& converter = converters_[index(source)];
        // A format change in mid-stream gets a new converter, whose resampler starts without
        // history. If creation fails the pointer stays null, so the next buffer tries again.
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
    // Counts frames after conversion, at the recording rate: 480 captured at 48 kHz add about 160
    // at 16 kHz.
    framesEnqueued_[index(source)] += static_cast<int64_t>(converted_.size());
}

void CapturePipeline::tick(bool recording, int steps) {
    std::vector<MixedAudioChunk> chunks;
    for (int step = 0; step < steps; ++step) {
        if (!recording && !mixer_.hasUnreadSamples()) {
            break;
        }
        MixedAudioChunk chunk = mixer_.mixedChunk(mixChunkFrames_, recording);
        if (chunk.isEmpty()) {
            break;
        }
        chunks.push_back(std::move(chunk));
    }
    deliver(std::move(chunks));
}

void CapturePipeline::drain() {
    // A later ingest that needs conversion builds a new converter, so no resampler history crosses
    // this point.
    converters_[0].reset();
    converters_[1].reset();
    std::vector<MixedAudioChunk> chunks;
    while (true) {
        MixedAudioChunk chunk = mixer_.mixedChunk(mixChunkFrames_, false);
        if (chunk.isEmpty()) {
            break;
        }
        chunks.push_back(std::move(chunk));
    }
    deliver(std::move(chunks));
}

QString CapturePipeline::finish() {
    QString path;
    auto finishOutput = [this, &path] { path = output_.finish(); };
    if (writeThread_ != nullptr) {
        // Queued behind every pending write, so all of them reach the file first.
        writeThread_->runSync(finishOutput);
    } else {
        finishOutput();
    }
    return path;
}

void CapturePipeline::setMuted(Source source, bool muted) {
    mixer_.setMuted(mixerSource(source), muted);
}

void CapturePipeline::deliver(std::vector<MixedAudioChunk> chunks) {
    if (chunks.empty()) {
        return;
    }
    if (writeThread_ == nullptr) {
        output_.write(std::span<const MixedAudioChunk>(chunks));
        return;
    }
    // As if delivered one by one: the chunks that still fit wait for the disk, the later ones are
    // dropped and counted.
    const auto room =
        static_cast<size_t>(std::max(0, maxPendingChunks - pendingChunks_.load(std::memory_order_acquire)));
    // With 2998 chunks pending and 5 arriving, room is 2: the first 2 are queued and 3 are counted
    // as dropped.
    if (chunks.size() > room) {
        droppedChunks_.fetch_add(chunks.size() - room, std::memory_order_relaxed);
        chunks.resize(room);
    }
    if (chunks.empty()) {
        return;
    }
    // Raised before the post, so the write thread cannot subtract first and take the count below
    // zero. It also reads the size before chunks is moved into the task.
    pendingChunks_.fetch_add(static_cast<int>(chunks.size()), std::memory_order_acq_rel);
    writeThread_->post([this, chunks = std::move(chunks)] {
        output_.write(std::span<const MixedAudioChunk>(chunks));
        // Subtracted after the write, so a batch stuck on the disk still takes up room.
        pendingChunks_.fetch_sub(static_cast<int>(chunks.size()), std::memory_order_acq_rel);
    });
}

void CapturePipeline::log(bool isError, const QString& line) const {
    if (log_) {
        log_(isError, logPrefix_ + QStringLiteral(": ") + line);
    }
}

} // namespace corvel
