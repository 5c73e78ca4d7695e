/*
 * Carries one report from a realtime session as a flat value: kind says which payload member
 * counts, and the rest keep their empty defaults. The factory functions set exactly that payload,
 * so the memberwise comparison does not trip over leftovers. They fill the struct by position, so
 * a reordered or inserted member means changing them as well.
 */
#pragma once

#include "transcription/TranscriptionOutput.h"

#include <QString>

namespace corvel {

// One thing a realtime session reports. Only the payload of its kind is meaningful.
struct RealtimeTranscriptionEvent {
    enum class Kind {
        PartialOutput,
        FinalOutput,
        Interrupted,
        Failed,
        ForkAck,
        AudioStored,
        TranscriptSaved,
        Finished,
    };

    Kind kind = Kind::Finished;
    TranscriptionOutput output; // PartialOutput, FinalOutput
    QString message;            // Interrupted, Failed
    qint64 bytes = 0;           // ForkAck, AudioStored, TranscriptSaved

    static RealtimeTranscriptionEvent partialOutput(TranscriptionOutput output) {
        return {Kind::PartialOutput, std::move(output), {}, 0};
    }
    static RealtimeTranscriptionEvent finalOutput(TranscriptionOutput output) {
        return {Kind::FinalOutput, std::move(output), {}, 0};
    }
    static RealtimeTranscriptionEvent interrupted(QString message) {
        return {Kind::Interrupted, {}, std::move(message), 0};
    }
    static RealtimeTranscriptionEvent failed(QString message) {
        return {Kind::Failed, {}, std::move(message), 0};
    }
    static RealtimeTranscriptionEvent forkAck(qint64 bytes) { return {Kind::ForkAck, {}, {}, bytes}; }
    static RealtimeTranscriptionEvent audioStored(qint64 bytes) { return {Kind::AudioStored, {}, {}, bytes}; }
    static RealtimeTranscriptionEvent transcriptSaved(qint64 bytes) {
        return {Kind::TranscriptSaved, {}, {}, bytes};
    }
    // Only reports the finish: a RealtimeEventStream that is given this event stays open until its
    // end() is called.
    static RealtimeTranscriptionEvent finished() { return {Kind::Finished, {}, {}, 0}; }

    friend bool operator==(const RealtimeTranscriptionEvent&, const RealtimeTranscriptionEvent&) = default;
};

} // namespace corvel
