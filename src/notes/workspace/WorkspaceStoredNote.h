#pragma once

#include "api/APINote.h"
#include "notes/workspace/WorkspaceCachedNote.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

class SQLiteStatement;

// One `workspace_notes` row as the store reads it: the eleven columns id, client_id, title,
// started_at, duration_seconds, updated_at, has_summary, full_note, pinned, archived, group_id, in
// that order.
struct WorkspaceStoredNote {
    QString id;
    std::optional<QString> clientID;
    QString title;
    QDateTime startedAt;
    double durationSeconds = 0;
    QDateTime updatedAt;
    bool hasSummary = false;
    std::optional<QByteArray> fullNoteData;
    bool isPinned = false;
    bool isArchived = false;
    std::optional<QString> groupID;

    static WorkspaceStoredNote fromRow(const SQLiteStatement& row);
    // The stored full note; none when there is none or it does not decode (logged once, naming the
    // note, so the note is fetched again instead of failing every read).
    std::optional<APINote> decodedFullNote() const;
    WorkspaceCachedNote cachedNote() const&;
    // The same, taking this row's texts rather than copying them: a list read builds thousands.
    WorkspaceCachedNote cachedNote() &&;
};

} // namespace corvel
