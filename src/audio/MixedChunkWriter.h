#pragma once

#include "audio/MixedAudioChunk.h"
#include "audio/WavFileWriter.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace corvel {

// The writing half of the capture pipeline: appends each mixed chunk to the WAV file and then
// hands it to the chunk and level callbacks, also when the file refused it. Lives on one thread; nothing here
// is thread-safe. A recorder runs it on a thread of its own, so a slow disk never holds up the mix.
class MixedChunkWriter {
public:
    using LevelCallback = std::function<void(float systemLevel, float microphoneLevel)>;
    using ChunkCallback = std::function<void(QByteArrayView chunk)>;
    // `isError` and the line without prefix.
    using LogCallback = std::function<void(bool isError, const QString& line)>;
    // Sustained write failure: reported once when failures reach `failureReportThreshold` in a
    // row (`failing` true, with the errno), and once more when a write succeeds again.
    using WriteHealthCallback = std::function<void(bool failing, int error, int consecutiveFailures)>;

    // One second of failed chunks at 20 ms.
    static constexpr int failureReportThreshold = 50;

    explicit MixedChunkWriter(LogCallback log);

    // Resets everything for a new recording writing into `writer`.
    void start(std::shared_ptr<WavFileWriter> writer, double sampleRate, LevelCallback onLevel,
               ChunkCallback onChunk, WriteHealthCallback onWriteHealth);

    // Writes one chunk and hands it on; only a chunk that reached the file is counted.
    void write(const MixedAudioChunk& chunk);
    // The same for consecutive chunks, in one write to the file: a tick's chunks cost the disk one
    // system call. When the file refuses them they go again one at a time, so failures count (and the
    // file keeps) whole chunks as above.
    void write(std::span<const MixedAudioChunk> chunks);

    // Closes the file and forgets the callbacks; returns the file's path (empty when none).
    QString finish();

    int64_t writtenFrameCount() const { return writtenFrameCount_; }
    int consecutiveFailures() const { return consecutiveFailures_; }

private:
    void noteFailure(int error);
    void noteWritten(int64_t frames);
    void handOn(const MixedAudioChunk& chunk);

    LogCallback log_;
    std::shared_ptr<WavFileWriter> writer_;
    LevelCallback onLevel_;
    ChunkCallback onChunk_;
    WriteHealthCallback onWriteHealth_;
    int64_t framesPerHeaderRefresh_ = 16000;
    int64_t writtenFrameCount_ = 0;
    int64_t framesSinceHeaderRefresh_ = 0;
    int consecutiveFailures_ = 0;
    bool failureReported_ = false;
    std::vector<int16_t> joined_;
};

} // namespace corvel
