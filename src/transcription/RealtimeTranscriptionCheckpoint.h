/*
 * Holds plain values with no logic: a default checkpoint starts at offset 0 with its optionals
 * empty, so an unknown count stays distinct from a count of 0, and two checkpoints are equal only
 * when every member matches.
 */
#pragma once

#include "transcription/SpeakerTurn.h"
#include "transcription/TranscriptionOutput.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// A snapshot of a session's progress, from which the next session resumes.
struct RealtimeTranscriptionCheckpoint {
    double resumeOffset = 0;
    std::optional<TranscriptionOutput> output;
    std::optional<int> closeCode;
    std::optional<QString> errorCode;
    std::optional<double> retryAfter;
    std::optional<qint64> acceptedBytes;
    std::optional<qint64> storedBytes;
    std::optional<qint64> savedBytes;
    QList<SpeakerTurn> provisionalWords;
    std::optional<double> maxCatchUpSeconds;

    friend bool operator==(const RealtimeTranscriptionCheckpoint&,
                           const RealtimeTranscriptionCheckpoint&) = default;
};

} // namespace corvel
