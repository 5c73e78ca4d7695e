#pragma once

#include "audio/AudioSampleMixer.h"
#include "audio/CaptureConverter.h"
#include "audio/CaptureFormat.h"
#include "audio/WavFileWriter.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace corvel {

// From captured buffers to the recording's three outputs: conversion per source, the mixer,
// the WAV file and the chunk and level callbacks. Lives on one recorder's mix thread; nothing
// here is thread-safe.
class CapturePipeline {
public:
    using LevelCallback = std::function<void(float systemLevel, float microphoneLevel)>;
    using ChunkCallback = std::function<void(QByteArrayView chunk)>;
    using LogCallback = std::function<void(bool isError, const QString& line)>;

    // Sustained write failure: reported once when failures reach `writeFailureReportThreshold`
    // in a row (`failing` true, with the errno), and once more when a write succeeds again.
    using WriteHealthCallback = std::function<void(bool failing, int error, int consecutiveFailures)>;

    enum class Source {
        system,
        microphone,
    };

    // One second of failed ticks at 20 ms.
    static constexpr int writeFailureReportThreshold = 50;

    // `logPrefix` is the recorder's type name; every line starts with it and a colon.
    CapturePipeline(QString logPrefix, LogCallback log);

    // Resets everything for a new recording writing into `writer`.
    void start(std::shared_ptr<WavFileWriter> writer, double sampleRate, LevelCallback onLevel,
               ChunkCallback onChunk, WriteHealthCallback onWriteHealth);

    // Converts one captured buffer to the recording format and queues it for the mix.
    void ingest(Source source, const CaptureFormat& format, std::span<const std::byte> bytes);

    // One 20 ms step: while recording a whole chunk (silence where nothing arrived); after the
    // recording ended only what is still queued.
    void tick(bool recording);

    // Writes what is still queued, padded to whole chunks. Forgets the converters.
    void drain();

    // Closes the file and forgets the callbacks; returns the file's path (empty when none).
    QString finish();

    void setMuted(Source source, bool muted);

    // Frames of one 20 ms step at `sampleRate`.
    static int chunkFrames(double sampleRate) { return static_cast<int>(sampleRate * 0.02); }

    int mixChunkFrames() const { return mixChunkFrames_; }
    double recordingSampleRate() const { return recordingSampleRate_; }
    int64_t writtenFrameCount() const { return writtenFrameCount_; }
    int64_t framesEnqueued(Source source) const { return framesEnqueued_[index(source)]; }
    int consecutiveWriteFailures() const { return consecutiveWriteFailures_; }
    const AudioSampleMixer& mixer() const { return mixer_; }

private:
    static size_t index(Source source) { return source == Source::system ? 0 : 1; }
    static AudioSampleMixer::Source mixerSource(Source source);

    void writeMixedSamples(const MixedAudioChunk& chunk);
    void noteWriteFailure(int error);
    void log(bool isError, const QString& line) const;

    QString logPrefix_;
    LogCallback log_;
    AudioSampleMixer mixer_;
    std::unique_ptr<CaptureConverter> converters_[2];
    std::vector<int16_t> converted_;
    std::shared_ptr<WavFileWriter> writer_;
    LevelCallback onLevel_;
    ChunkCallback onChunk_;
    WriteHealthCallback onWriteHealth_;
    double recordingSampleRate_ = 16000.0;
    int mixChunkFrames_ = 320;
    int64_t writtenFrameCount_ = 0;
    int64_t framesSinceHeaderRefresh_ = 0;
    int64_t framesEnqueued_[2] = {0, 0};
    int consecutiveWriteFailures_ = 0;
    bool writeFailureReported_ = false;
};

} // namespace corvel
