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

// A local note file read back: what the list row and the detail page of a local note are made of.
struct ParsedNoteDocument {
    QString rawTitle;
    QString displayTitle;
    std::optional<QString> preview;
    std::optional<QDateTime> parsedDate;
    QDateTime modifiedDate;
    qint64 fileSizeBytes = 0;
    std::optional<double> duration;
    std::optional<QString> summary;
    std::optional<QString> transcript;
    std::optional<QUrl> sourceAudioURL;
    QList<SpeakerTurn> speakerTurns;
    QList<ReusablePromptRun> promptRuns;
    std::optional<QString> errorNote;
    std::optional<TranscriptRevisionMetadata> transcriptMetadata;
    QDateTime displayDate;

    friend bool operator==(const ParsedNoteDocument&, const ParsedNoteDocument&) = default;
};

} // namespace corvel
