#pragma once

#include "recording/RecordingSession.h"
#include "transcription/LiveTranscriptionResult.h"

#include <QUuid>

#include <optional>
#include <variant>

namespace corvel {

// The operation the recording error banner runs again when the user presses retry. Kept together
// with the error it belongs to and cleared by a retry or a dismissal.
struct RetryableOperation {
    // Finishing a stopped recording again: saving its pending note and watching for its server note,
    // with the same arguments the failed attempt had.
    struct FinishRecording {
        RecordingSession session;
        std::optional<QUuid> pendingMeetingID;
        LiveTranscriptionResult liveResult;
    };
    // A new start of recording.
    struct Recording {};

    std::variant<FinishRecording, Recording> operation;

    static RetryableOperation finishRecording(RecordingSession session, std::optional<QUuid> pendingMeetingID,
                                              LiveTranscriptionResult liveResult) {
        return {FinishRecording{std::move(session), pendingMeetingID, std::move(liveResult)}};
    }
    static RetryableOperation recording() { return {Recording{}}; }

    const FinishRecording* finishing() const { return std::get_if<FinishRecording>(&operation); }
    bool isRecording() const { return std::holds_alternative<Recording>(operation); }
};

} // namespace corvel
