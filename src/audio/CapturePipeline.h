#pragma once

#include "audio/AudioSampleMixer.h"
#include "audio/CaptureConverter.h"
#include "audio/CaptureFormat.h"
#include "audio/MixedChunkWriter.h"
#include "audio/WavFileWriter.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace corvel {

class MixThread;

// From captured buffers to the recording's three outputs: conversion per source, the mixer,
// the WAV file and the chunk and level callbacks. Lives on one recorder's mix thread; nothing
// here is thread-safe. With a write thread, the writing half (MixedChunkWriter) runs there, so
// a disk that stalls for seconds never stops the mix from taking in what is captured: mixed
// chunks wait for the disk instead, up to `maxPendingChunks`.
class CapturePipeline {
public:
    using LevelCallback = MixedChunkWriter::LevelCallback;
    using ChunkCallback = MixedChunkWriter::ChunkCallback;
    using LogCallback = std::function<void(bool isError, const QString& line)>;
    using WriteHealthCallback = MixedChunkWriter::WriteHealthCallback;

    enum class Source {
        system,
        microphone,
    };

    static constexpr int writeFailureReportThreshold = MixedChunkWriter::failureReportThreshold;
    // A minute of 20 ms chunks (about 2.9 MB at 24 kHz) may wait for a stalled disk; chunks
    // beyond that are dropped and counted.
    static constexpr int maxPendingChunks = 3000;

    // `logPrefix` is the recorder's type name; every line starts with it and a colon. Without a
    // `writeThread` writes happen inside tick and drain.
    CapturePipeline(QString logPrefix, LogCallback log, MixThread* writeThread = nullptr);

    // Resets everything for a new recording writing into `writer`.
    void start(std::shared_ptr<WavFileWriter> writer, double sampleRate, LevelCallback onLevel,
               ChunkCallback onChunk, WriteHealthCallback onWriteHealth);

    // Converts one captured buffer to the recording format and queues it for the mix.
    void ingest(Source source, const CaptureFormat& format, std::span<const std::byte> bytes);

    // `steps` 20 ms steps at once: while recording a whole chunk each (silence where nothing
    // arrived); after the recording ended only what is still queued. With a write thread the chunks
    // of one tick go to it together, so it wakes once for them.
    void tick(bool recording, int steps = 1);

    // Writes what is still queued, padded to whole chunks. Forgets the converters.
    void drain();

    // Waits for the writes still pending, closes the file and forgets the callbacks; returns the
    // file's path (empty when none).
    QString finish();

    void setMuted(Source source, bool muted);

    // Frames of one 20 ms step at `sampleRate`.
    static int chunkFrames(double sampleRate) { return static_cast<int>(sampleRate * 0.02); }

    int mixChunkFrames() const { return mixChunkFrames_; }
    double recordingSampleRate() const { return recordingSampleRate_; }
    // Frames on disk; with a write thread, final only after finish.
    int64_t writtenFrameCount() const { return output_.writtenFrameCount(); }
    int64_t framesEnqueued(Source source) const { return framesEnqueued_[index(source)]; }
    int consecutiveWriteFailures() const { return output_.consecutiveFailures(); }
    // Mixed chunks dropped because too many waited for the disk; any thread.
    uint64_t droppedChunks() const { return droppedChunks_.load(std::memory_order_relaxed); }
    const AudioSampleMixer& mixer() const { return mixer_; }

private:
    static size_t index(Source source) { return source == Source::system ? 0 : 1; }
    static AudioSampleMixer::Source mixerSource(Source source);

    void deliver(std::vector<MixedAudioChunk> chunks);
    void log(bool isError, const QString& line) const;

    QString logPrefix_;
    LogCallback log_;
    MixThread* writeThread_;
    AudioSampleMixer mixer_;
    std::unique_ptr<CaptureConverter> converters_[2];
    std::vector<int16_t> converted_;
    double recordingSampleRate_ = 16000.0;
    int mixChunkFrames_ = 320;
    int64_t framesEnqueued_[2] = {0, 0};
    // On the write thread when there is one.
    MixedChunkWriter output_;
    std::atomic<int> pendingChunks_{0};
    std::atomic<uint64_t> droppedChunks_{0};
};

} // namespace corvel
