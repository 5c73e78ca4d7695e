#pragma once

#include "transcription/TranscriptRevisionMetadata.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// One row of a note list: a local note (a Markdown file) or a workspace note (on the service, in the
// workspace cache); a workspace id tells them apart. Identity in lists is id(); equality covers all
// sixteen fields, so a refreshed row with a new preview is a different value. Any thread.
struct MeetingNoteItem {
    QUrl url; // local: the note file; workspace: workspaceNoteURL(id)
    std::optional<QString> workspaceID;
    QString title;
    std::optional<QString> rawTitle;
    std::optional<QString> preview;
    QDateTime displayDate;
    std::optional<QDateTime> parsedDate;
    QDateTime modifiedDate;
    qint64 fileSizeBytes = 0;
    std::optional<double> duration;
    bool hasSummary = false;
    bool hasSpeakerTurns = false;
    bool hasTimestamps = false;
    std::optional<TranscriptRevisionMetadata> transcriptMetadata;
    bool isPinnedForOffline = false;
    std::optional<QString> groupID;

    // "workspace:" + the workspace id, else the path of the URL.
    QString id() const;

    friend bool operator==(const MeetingNoteItem&, const MeetingNoteItem&) = default;
};

// "corvel-workspace://note/" + the id percent-encoded except letters, digits and "-._~"; its path is
// "/" + the id.
QUrl workspaceNoteURL(const QString& id);

} // namespace corvel
