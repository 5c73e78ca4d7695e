#pragma once

#include "notes/TranscriptPayload.h"
#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// What the pending-note writer wrote, or re-read after adding assistant runs.
struct PendingNoteResult {
    std::optional<QString> title;
    QString transcript;
    std::optional<QString> summary;
    QList<SpeakerTurn> speakerTurns;
    double duration = 0; // seconds of audio
    std::optional<QString> errorNote;
    QUrl transcriptURL; // the note file
    TranscriptPayload payload;
    QString markdown; // the file's whole text

    friend bool operator==(const PendingNoteResult&, const PendingNoteResult&) = default;
};

} // namespace corvel
