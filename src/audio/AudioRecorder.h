#pragma once

#include "audio/CaptureProblem.h"
#include "audio/RecordingAudioSource.h"
#include "foundation/CancellationToken.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace corvel {

// What recording orchestration sees of a recorder, whichever back end it holds.
class AudioRecorder {
public:
    // System level then microphone level, each 0...1. Called on the recorder's write thread,
    // after the chunk's write, also when the file refused it (a full disk).
    using LevelCallback = std::function<void(float systemLevel, float microphoneLevel)>;
    // The bytes of one mixed chunk (mono little-endian 16-bit). Called on the write thread after
    // the chunk's write, also when the file refused it, so the live stream keeps every chunk; the
    // bytes are valid only during the call.
    using ChunkCallback = std::function<void(QByteArrayView chunk)>;
    // Called on the main thread.
    using ProblemHandler = std::function<void(const CaptureProblem& problem)>;

    virtual ~AudioRecorder() = default;

    // Starts capturing into a new WAV file at `filePath`. A start while recording returns at once
    // and keeps the running recording. A failed start leaves nothing running and no file behind.
    virtual QCoro::Task<void> startRecording(QString filePath, bool includeMicrophone, double sampleRate,
                                             LevelCallback onLevelUpdate, ChunkCallback onAudioChunk,
                                             CancellationToken token = {}) = 0;

    // Stops, writes what is still queued, closes the file and gives its path (nothing when no
    // file was open). Throws the back end's not-recording error when idle.
    virtual QCoro::Task<std::optional<QString>> stopRecording() = 0;

    // Takes effect before it returns: nothing queued from a muted source is heard.
    virtual void setSourceMuted(bool muted, RecordingAudioSource source) = 0;

    // The read-only state: what is being captured and whether the file is being written.
    virtual CaptureHealth captureHealth() const = 0;

    // Where problems go during a recording; replaces any earlier handler.
    virtual void setProblemHandler(ProblemHandler handler) = 0;
};

} // namespace corvel
