#pragma once

#include "transcription/RealtimeEventStream.h"
#include "transcription/RealtimeTranscriptionCheckpoint.h"

#include <QByteArray>

#include <QCoroTask>

#include <optional>

namespace corvel {

// One connection of live transcription, as the live-transcription controller drives it.
class RealtimeTranscriptionSession {
public:
    virtual ~RealtimeTranscriptionSession() = default;

    virtual RealtimeEventStream events() const = 0;
    virtual RealtimeTranscriptionCheckpoint checkpoint() const = 0;
    // The checkpoint's `resumeOffset` alone. Asked on every chunk sent, so a session whose checkpoint
    // grows with its transcript answers it without building the rest.
    virtual double resumeOffset() const { return checkpoint().resumeOffset; }
    virtual std::optional<qint64> liveFromBytes() const = 0;

    // Sends one PCM chunk once the service has started; throws RealtimeTranscriptionSessionError or
    // CancellationError once the session has ended.
    virtual QCoro::Task<void> sendAudioChunk(QByteArray chunk) = 0;
    // No more audio follows; returns when the service confirmed the end of the stream.
    virtual QCoro::Task<void> finish() = 0;
    // Ends the session at the client's wish and waits for its receiving to stop. Never fails.
    virtual QCoro::Task<void> cancel() = 0;
    // Cancels unless the session is draining or already failed; says whether it did.
    virtual bool cancelIfActive() = 0;
};

} // namespace corvel
