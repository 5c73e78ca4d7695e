#pragma once

#include "notes/ReusablePromptRun.h"
#include "transcription/SpeakerTurn.h"
#include "transcription/TranscriptRevisionMetadata.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// Everything a local note file is rendered from.
struct TranscriptPayload {
    std::optional<QString> title; // blank or absent: "Transcript — <date>"
    QString transcript;
    std::optional<QString> summary;
    QList<SpeakerTurn> speakerTurns;
    QDateTime startedAt;
    double duration = 0; // seconds
    QString outputDeviceName;
    QString micDeviceName;
    QUrl sourceAudioURL; // file URL
    QUrl transcriptURL;  // the note file itself; never written into the text
    QList<ReusablePromptRun> promptRuns;
    std::optional<QString> errorNote;
    std::optional<TranscriptRevisionMetadata> transcriptMetadata;

    friend bool operator==(const TranscriptPayload&, const TranscriptPayload&) = default;
};

} // namespace corvel
