/*
 * Carries a note from a database row to the form the cache hands out. fromRow() keeps the full
 * note as undecoded bytes, and cachedNote() decodes them while filling the summary. A full note
 * that does not decode costs only itself, as the summary comes from the other columns.
 */
#include "notes/workspace/WorkspaceStoredNote.h"

#include "foundation/AppLogger.h"
#include "notes/workspace/SQLiteStatement.h"
#include "notes/workspace/WorkspaceJSON.h"

#include <exception>

namespace corvel {

// Columns are read by position, so the query must select these eleven in this order.
WorkspaceStoredNote WorkspaceStoredNote::fromRow(const SQLiteStatement& row) {
    WorkspaceStoredNote note;
    note.id = row.text(0);
    note.clientID = row.optionalText(1);
    note.title = row.text(2);
    note.startedAt = WorkspaceJSON::date(row.real(3));
    note.durationSeconds = row.real(4);
    note.updatedAt = WorkspaceJSON::date(row.real(5));
    note.hasSummary = row.flag(6);
    note.fullNoteData = row.data(7);
    note.isPinned = row.flag(8);
    note.isArchived = row.flag(9);
    note.groupID = row.optionalText(10);
    return note;
}

std::optional<APINote> WorkspaceStoredNote::decodedFullNote() const {
    // An absent full note gives the same empty answer as an undecodable one, but logs nothing.
    if (!fullNoteData)
        return std::nullopt;
    try {
        return WorkspaceJSON::decodeNote(*fullNoteData);
    } catch (const std::exception& error) {
        AppLogger::lifecycle().error(LogLine(u"workspace.row_unreadable")
                                         .field(u"table", u"workspace_notes")
                                         .field(u"id", id)
                                         .field(u"column", u"full_note")
                                         .explain(QString::fromUtf8(error.what())));
        return std::nullopt;
    }
}

WorkspaceCachedNote WorkspaceStoredNote::cachedNote() const& {
    // The copy is a temporary, so this call picks the && overload, which may empty it while this
    // note stays intact.
    return WorkspaceStoredNote(*this).cachedNote();
}

WorkspaceCachedNote WorkspaceStoredNote::cachedNote() && {
    WorkspaceCachedNote cached;
    // Decoded before id is moved out, because a decoding failure logs id.
    cached.fullNote = decodedFullNote();
    cached.summary.id = std::move(id);
    cached.summary.clientID = std::move(clientID);
    cached.summary.title = std::move(title);
    cached.summary.startedAt = startedAt;
    cached.summary.durationSeconds = durationSeconds;
    cached.summary.updatedAt = updatedAt;
    cached.summary.hasSummary = hasSummary;
    cached.summary.archived = isArchived;
    cached.summary.groupID = std::move(groupID);
    cached.isPinned = isPinned;
    return cached;
}

} // namespace corvel
