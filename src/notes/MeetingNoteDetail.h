#pragma once

#include "api/APINoteChatTurn.h"
#include "api/APISummaryStatus.h"
#include "notes/MeetingNoteItem.h"
#include "notes/ReusablePromptRun.h"
#include "transcription/SpeakerTurn.h"
#include "transcription/TranscriptRevisionMetadata.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// An opened note with everything its detail page shows. Equality covers all thirteen fields.
struct MeetingNoteDetail {
    MeetingNoteItem item;
    QString rawMarkdown;
    std::optional<QString> summary; // Markdown
    QString transcript;
    std::optional<QUrl> sourceAudioURL;
    QList<SpeakerTurn> speakerTurns;
    QList<ReusablePromptRun> promptRuns;
    std::optional<QList<APINoteChatTurn>> chat;
    std::optional<QString> errorNote;
    std::optional<TranscriptRevisionMetadata> transcriptMetadata;
    bool hasRemoteAudio = false;
    APISummaryStatus summaryStatus = APISummaryStatus::none;
    bool hasFinalTranscript = false;

    bool summaryGenerating() const;
    bool summaryFailed() const;
    bool summaryDiscoveryPending() const;
    // One "[start - end] speaker: text" line per turn with text; the plain transcript when none.
    QString copyableTranscript() const;
    // "mm:ss" below an hour, "h:mm:ss" from an hour on; floor, negative and non-finite as 0.
    static QString formatTime(double seconds);

    friend bool operator==(const MeetingNoteDetail&, const MeetingNoteDetail&) = default;
};

} // namespace corvel
