/*
 * Keeps one owner's workspace in SQLite: cached notes, skills, groups, recordings and audio paths,
 * and a journal of local changes waiting to be pushed. Reads run cached statements and turn their
 * rows into values. The enqueue functions merge an edit into the one journal row of its entity,
 * and where they also change the cached row, both happen in one transaction, so both land or
 * neither does. Helpers such as journal, markNoteDeleted and upsertNoteRow open no transaction and
 * rely on the caller's. Audio files are removed from disk only after the commit, since a rollback
 * cannot bring them back.
 */
#include "notes/workspace/WorkspaceCacheOperations.h"

#include "foundation/AppLogger.h"
#include "notes/workspace/SQLiteConnection.h"
#include "notes/workspace/SQLiteTransaction.h"
#include "notes/workspace/WorkspaceJSON.h"
#include "notes/workspace/WorkspaceStoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <limits>
#include <numeric>
#include <type_traits>
#include <vector>

namespace corvel {

namespace {

// The list leaves the full notes out (NULL in their column): a heavy cache holds tens of megabytes of
// them, and only an opened note or the search needs one.
constexpr const char* kSelectNotes =
    "SELECT id, client_id, title, started_at, duration_seconds, updated_at, has_summary, NULL, pinned, "
    "archived, group_id FROM workspace_notes WHERE owner_id = ? AND deleted = 0";
// Notes whose full note was evicted or never loaded are filtered out here, so they cost no row.
constexpr const char* kSelectFullNotes = "SELECT id, full_note FROM workspace_notes WHERE owner_id = ? "
                                         "AND deleted = 0 AND full_note IS NOT NULL";
// Must keep the column order of kSelectNotes, with full_note where that one has NULL:
// WorkspaceStoredNote::fromRow reads the rows of both by column position.
constexpr const char* kSelectNote =
    "SELECT id, client_id, title, started_at, duration_seconds, updated_at, has_summary, full_note, pinned, "
    "archived, group_id FROM workspace_notes WHERE owner_id = ? AND id = ? AND deleted = 0";
// last_accessed decides which full note kOldestEvictable gives up first.
constexpr const char* kTouchNote =
    "UPDATE workspace_notes SET last_accessed = ? WHERE owner_id = ? AND id = ?";
// Selects the id merely to learn whether a live row exists; a note marked deleted counts as not
// held.
constexpr const char* kSelectHeldNote =
    "SELECT id FROM workspace_notes WHERE owner_id = ? AND id = ? AND deleted = 0";
constexpr const char* kSelectNoteID =
    "SELECT id FROM workspace_notes WHERE owner_id = ? AND client_id = ? AND deleted = 0 LIMIT 1";
constexpr const char* kSelectAudioPath =
    "SELECT relative_path FROM workspace_audio_cache WHERE owner_id = ? AND note_id = ?";
constexpr const char* kTouchAudio =
    "UPDATE workspace_audio_cache SET last_accessed = ? WHERE owner_id = ? AND note_id = ?";
constexpr const char* kDeleteAudioRow =
    "DELETE FROM workspace_audio_cache WHERE owner_id = ? AND note_id = ?";
constexpr const char* kSelectOwnerAudioPaths =
    "SELECT relative_path FROM workspace_audio_cache WHERE owner_id = ?";
constexpr const char* kSelectSkills =
    "SELECT id, name, prompt, color, updated_at FROM workspace_skills WHERE owner_id = ? AND deleted = 0 "
    "ORDER BY name COLLATE NOCASE";
constexpr const char* kSelectGroups =
    "SELECT id, name, position, updated_at FROM workspace_groups WHERE owner_id = ? AND deleted = 0 "
    "ORDER BY position ASC, name COLLATE NOCASE";
constexpr const char* kSelectRecordings =
    "SELECT client_id, snapshot FROM workspace_recordings WHERE owner_id = ? AND locally_dismissed = 0";
// The revision travels with each entry so that a holder can tell whether the row has changed since
// it was read.
constexpr const char* kSelectJournal = "SELECT entity, entity_id, deleted, updated_at, fields_json, revision "
                                       "FROM workspace_wal WHERE owner_id = ? "
                                       "ORDER BY updated_at ASC";
constexpr const char* kSelectJournalFields =
    "SELECT fields_json FROM workspace_wal WHERE owner_id = ? AND entity = ? AND entity_id = ?";
// One row per owner, entity and id. A second change replaces the columns and raises revision from
// 1 to 2, so whoever read revision 1 can see that the row moved on. Since updated_at is replaced
// too, the row also takes a new place in the order of kSelectJournal.
constexpr const char* kUpsertJournal =
    "INSERT INTO workspace_wal (owner_id, entity, entity_id, deleted, updated_at, fields_json, revision) "
    "VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(owner_id, entity, entity_id) DO UPDATE SET "
    "deleted = excluded.deleted, updated_at = excluded.updated_at, fields_json = excluded.fields_json, "
    "revision = workspace_wal.revision + 1";
constexpr const char* kSelectConflicts =
    "SELECT entity, entity_id, field, winning_updated_at, preserved_revision_id FROM workspace_conflicts "
    "WHERE owner_id = ? ORDER BY observed_at DESC";
// Assigns revision to itself: the pending rows go through a write with no value changed. Raising
// it here would make untouched entries look edited.
constexpr const char* kRewriteJournal = "UPDATE workspace_wal SET revision = revision WHERE owner_id = ?";
constexpr const char* kSelectSyncToken = "SELECT sync_token FROM workspace_sync_state WHERE owner_id = ?";
constexpr const char* kArchiveNote =
    "UPDATE workspace_notes SET archived = ?, updated_at = ? WHERE owner_id = ? AND id = ?";
// The new full note is bound twice, once for the NULL test and once as the value. NULL keeps
// whatever full note is stored.
constexpr const char* kRenameNote = "UPDATE workspace_notes SET title = ?, updated_at = ?, full_note = CASE "
                                    "WHEN ? IS NULL THEN full_note ELSE ? END "
                                    "WHERE owner_id = ? AND id = ?";
// The row stays, marked deleted, and the reads filter it out. Clearing full_note takes its bytes
// out of kFullNoteTotal, which does not look at the deleted mark.
constexpr const char* kDeleteNote =
    "UPDATE workspace_notes SET deleted = 1, full_note = NULL, updated_at = ? WHERE owner_id = ? AND id = ?";
constexpr const char* kDeleteGroup =
    "UPDATE workspace_groups SET deleted = 1, updated_at = ? WHERE owner_id = ? AND id = ?";
// The notes keep their updated_at, because losing the group is a result of the group's deletion
// and not an edit of each note.
constexpr const char* kUngroupNotes =
    "UPDATE workspace_notes SET group_id = NULL WHERE owner_id = ? AND group_id = ?";
// Setting deleted to 0 on conflict brings back a skill that was marked deleted under the same id;
// kUpsertGroup and kUpsertNote do the same.
constexpr const char* kUpsertSkill =
    "INSERT INTO workspace_skills (owner_id, id, name, prompt, color, updated_at, deleted) VALUES (?, ?, ?, "
    "?, ?, ?, 0) "
    "ON CONFLICT(owner_id, id) DO UPDATE SET name = excluded.name, prompt = excluded.prompt, "
    "color = excluded.color, updated_at = excluded.updated_at, deleted = 0";
constexpr const char* kUpsertGroup =
    "INSERT INTO workspace_groups (owner_id, id, name, position, updated_at, deleted) VALUES (?, ?, ?, ?, ?, "
    "0) "
    "ON CONFLICT(owner_id, id) DO UPDATE SET name = excluded.name, position = excluded.position, "
    "updated_at = excluded.updated_at, deleted = 0";
constexpr const char* kAssignGroup = "UPDATE workspace_notes SET group_id = ? WHERE owner_id = ? AND id = ?";
// When no row exists yet, one is made with a NULL snapshot just to hold the mark. An existing row
// keeps its snapshot and is hidden by kSelectRecordings.
constexpr const char* kDismissRecording =
    "INSERT INTO workspace_recordings (owner_id, client_id, snapshot, locally_dismissed) VALUES (?, ?, NULL, "
    "1) "
    "ON CONFLICT(owner_id, client_id) DO UPDATE SET locally_dismissed = 1";
// Twelve placeholders fill the new row and the thirteenth, in the CASE, is the touch flag. On
// conflict a NULL full note keeps the stored one, so an update that carries only list data does
// not throw away a loaded note. A flag of 0 keeps the old last_accessed, though a newly inserted
// row takes the given time either way. The pinned column is not named, so a conflict leaves it as
// it was.
constexpr const char* kUpsertNote =
    "INSERT INTO workspace_notes (owner_id, id, client_id, title, started_at, duration_seconds, updated_at, "
    "has_summary, deleted, full_note, last_accessed, archived, group_id) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?) ON CONFLICT(owner_id, id) DO UPDATE SET "
    "client_id = excluded.client_id, title = excluded.title, started_at = excluded.started_at, "
    "duration_seconds = excluded.duration_seconds, updated_at = excluded.updated_at, "
    "has_summary = excluded.has_summary, deleted = 0, "
    "full_note = COALESCE(excluded.full_note, workspace_notes.full_note), "
    "last_accessed = CASE WHEN ? = 0 THEN workspace_notes.last_accessed ELSE excluded.last_accessed END, "
    "archived = excluded.archived, group_id = excluded.group_id";
// SUM over no rows is NULL, hence the COALESCE to 0. The full notes are bound as BLOBs, so length
// counts bytes. Pinned notes count towards the total although kOldestEvictable passes over them.
constexpr const char* kFullNoteTotal = "SELECT COALESCE(SUM(length(full_note)), 0) FROM workspace_notes "
                                       "WHERE owner_id = ? AND full_note IS NOT NULL";
// The id breaks ties, so notes last accessed at the same time are evicted in a fixed order.
constexpr const char* kOldestEvictable = "SELECT id, length(full_note) FROM workspace_notes WHERE owner_id = "
                                         "? AND full_note IS NOT NULL AND pinned = 0 "
                                         "ORDER BY last_accessed ASC, id ASC LIMIT 1";
constexpr const char* kEvict = "UPDATE workspace_notes SET full_note = NULL WHERE owner_id = ? AND id = ?";
// workspace_wal is left out on purpose of this list: its rows are local changes not yet pushed.
// The sync state does go, so syncToken returns none after a clear.
constexpr const char* kClearTables[] = {
    "DELETE FROM workspace_audio_cache WHERE owner_id = ?",
    "DELETE FROM workspace_notes WHERE owner_id = ?",
    "DELETE FROM workspace_skills WHERE owner_id = ?",
    "DELETE FROM workspace_groups WHERE owner_id = ?",
    "DELETE FROM workspace_recordings WHERE owner_id = ?",
    "DELETE FROM workspace_sync_state WHERE owner_id = ?",
    "DELETE FROM workspace_conflicts WHERE owner_id = ?",
};

SQLiteValue text(const QString& value) {
    return SQLiteValue::text(value);
}

// Dates are stored as a number of seconds and read back through WorkspaceJSON::date, so both
// directions must go through WorkspaceJSON to agree on the form.
SQLiteValue seconds(const QDateTime& date) {
    return SQLiteValue::real(WorkspaceJSON::seconds(date));
}

// For a row whose stored JSON does not decode. Callers log it and carry on, so one bad row does
// not cost the owner the rest of the list.
void logUnreadable(const char16_t* table, const QString& id, const std::exception& error) {
    AppLogger::lifecycle().error(LogLine(u"workspace.row_unreadable")
                                     .field(u"table", table)
                                     .field(u"id", id)
                                     .explain(QString::fromUtf8(error.what())));
}

// The text of one scalar column of the first row, none without a row.
std::optional<QString> firstText(SQLiteStatement& statement) {
    std::optional<QString> value;
    if (statement.step())
        value = statement.optionalText(0);
    // The statement is cached and outlives this call. Stepping it to the end closes its cursor;
    // left on a row, it would hold its read open until the next bind. The value was copied out
    // first because the row is gone afterwards.
    statement.run();
    return value;
}

} // namespace

// MARK: reads

QList<WorkspaceCachedNote> WorkspaceCacheOperations::cachedNotes(SQLiteConnection& db,
                                                                 const QString& ownerID) {
    SQLiteStatement& statement = db.cached(kSelectNotes);
    statement.bind({text(ownerID)});
    // Thousands of large records: the order is sorted on indices, and each record then moved once into
    // a list of the right size. The rows are read into one growing block (moved, never copied, as it
    // grows): a block this large is mapped on its own and goes back to the system when freed, where
    // thousands of small ones would stay scattered over the reading thread's heap.
    static_assert(std::is_nothrow_move_constructible_v<WorkspaceCachedNote>);
    std::vector<WorkspaceCachedNote> read;
    while (statement.step())
        read.push_back(WorkspaceStoredNote::fromRow(statement).cachedNote());
    // Newest first, sorted here: rows that start together keep the table's order. The sort compares
    // the start times as numbers, taken once per row: comparing the dates themselves costs a
    // conversion of both at every one of the sort's some 60,000 comparisons. A date that is not valid
    // sorts before every valid one, as it does among dates.
    std::vector<qint64> startedAt(read.size());
    std::transform(read.cbegin(), read.cend(), startedAt.begin(), [](const WorkspaceCachedNote& note) {
        const QDateTime& date = note.summary.startedAt;
        // The smallest number puts notes without a valid start at the end of the newest-first
        // list.
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    });
    std::vector<std::size_t> order(read.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts row numbers and leaves the records in place. Start times 100, 300, 300 turn the order
    // 0, 1, 2 into 1, 2, 0. The comparison must stay a strict "greater": with "greater or equal"
    // two equal starts would each come before the other, which the sort does not allow.
    std::stable_sort(order.begin(), order.end(), [&startedAt](std::size_t lhs, std::size_t rhs) {
        return startedAt[lhs] > startedAt[rhs];
    });
    QList<WorkspaceCachedNote> notes;
    notes.reserve(static_cast<qsizetype>(read.size()));
    // The order holds each index exactly once, so no record is moved from twice.
    for (const std::size_t index : order)
        notes.append(std::move(read[index]));
    return notes;
}

// Maps note id to decoded full note. A stored full note that does not decode is left out, so the
// result can hold fewer notes than the query has rows, and a missing id does not prove that the
// note is gone.
QHash<QString, APINote> WorkspaceCacheOperations::cachedFullNotes(SQLiteConnection& db,
                                                                  const QString& ownerID) {
    SQLiteStatement& statement = db.cached(kSelectFullNotes);
    statement.bind({text(ownerID)});
    QHash<QString, APINote> notes;
    while (statement.step()) {
        WorkspaceStoredNote stored;
        stored.id = statement.text(0);
        stored.fullNoteData = statement.data(1);
        if (std::optional<APINote> note = stored.decodedFullNote())
            notes.insert(stored.id, std::move(*note));
    }
    return notes;
}

// Reads one live note with its full note and leaves last_accessed alone. That is why renameing and
// caching code uses it: only cachedNote counts as the user opening a note.
std::optional<WorkspaceStoredNote>
WorkspaceCacheOperations::storedNote(SQLiteConnection& db, const QString& ownerID, const QString& id) {
    SQLiteStatement& statement = db.cached(kSelectNote);
    statement.bind({text(ownerID), text(id)});
    std::optional<WorkspaceStoredNote> note;
    if (statement.step())
        note = WorkspaceStoredNote::fromRow(statement);
    // The record is already built, so the cached statement can be finished before a caller writes
    // to the same table.
    statement.run();
    return note;
}

std::optional<WorkspaceCachedNote> WorkspaceCacheOperations::cachedNote(SQLiteConnection& db,
                                                                        const QString& ownerID,
                                                                        const QString& id,
                                                                        const QDateTime& now) {
    const std::optional<WorkspaceStoredNote> stored = storedNote(db, ownerID, id);
    if (!stored)
        return std::nullopt;
    WorkspaceCachedNote note = stored->cachedNote();
    // Only a note that still has its full note is touched, since last_accessed matters just for
    // choosing which full note to evict. This makes the read a write as well, so it needs a
    // connection that may write.
    if (note.fullNote)
        db.cached(kTouchNote).bind({seconds(now), text(ownerID), text(id)}).run();
    return note;
}

std::optional<QString> WorkspaceCacheOperations::noteID(SQLiteConnection& db, const QString& ownerID,
                                                        const QString& clientID) {
    return firstText(db.cached(kSelectNoteID).bind({text(ownerID), text(clientID)}));
}

// Turns a stored relative path into a full one, or none when it would leave the audio directory.
// With the directory "/c/audio", "n1/a.m4a" gives "/c/audio/n1/a.m4a", while "../a.m4a" cleans to
// "/c/a.m4a" and is refused. The work is on the text alone; whether the file exists is for the
// caller to check.
std::optional<QString> WorkspaceCacheOperations::audioFilePath(const QString& audioDirectory,
                                                               const QString& relativePath) {
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath))
        return std::nullopt;
    const QString base = QDir::cleanPath(audioDirectory);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + relativePath);
    // The slash belongs to the test: without it "../audio2/a.m4a" would clean to "/c/audio2/a.m4a"
    // and pass as starting with "/c/audio". It also refuses a path that cleans to the directory
    // itself.
    if (!path.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

// Returns the path only while the file is really there. A row whose file has gone, or whose path
// audioFilePath refuses, is deleted on the way, so the next call finds no row and answers none
// straight away.
std::optional<QString> WorkspaceCacheOperations::cachedAudioPath(SQLiteConnection& db,
                                                                 const QString& audioDirectory,
                                                                 const QString& ownerID,
                                                                 const QString& noteID,
                                                                 const QDateTime& now) {
    const std::optional<QString> relative =
        firstText(db.cached(kSelectAudioPath).bind({text(ownerID), text(noteID)}));
    if (!relative)
        return std::nullopt;
    const std::optional<QString> path = audioFilePath(audioDirectory, *relative);
    if (path && QFileInfo(*path).isFile()) {
        // Records the use of the audio; the row's last_accessed is separate from that of the note.
        db.cached(kTouchAudio).bind({seconds(now), text(ownerID), text(noteID)}).run();
        return path;
    }
    db.cached(kDeleteAudioRow).bind({text(ownerID), text(noteID)}).run();
    return std::nullopt;
}

QList<WorkspaceCachedSkill> WorkspaceCacheOperations::cachedSkills(SQLiteConnection& db,
                                                                   const QString& ownerID) {
    SQLiteStatement& statement = db.cached(kSelectSkills);
    statement.bind({text(ownerID)});
    QList<WorkspaceCachedSkill> skills;
    while (statement.step()) {
        // The values go in by position, so the order here depends on both the columns of
        // kSelectSkills and the members of WorkspaceCachedSkill.
        skills.append({statement.text(0), statement.text(1), statement.text(2), statement.optionalText(3),
                       WorkspaceJSON::date(statement.real(4))});
    }
    return skills;
}

QList<WorkspaceCachedGroup> WorkspaceCacheOperations::cachedGroups(SQLiteConnection& db,
                                                                   const QString& ownerID) {
    SQLiteStatement& statement = db.cached(kSelectGroups);
    statement.bind({text(ownerID)});
    QList<WorkspaceCachedGroup> groups;
    while (statement.step()) {
        groups.append({statement.text(0), statement.text(1), statement.int64(2),
                       WorkspaceJSON::date(statement.real(3))});
    }
    return groups;
}

QList<APIRecordingItem> WorkspaceCacheOperations::cachedRecordings(SQLiteConnection& db,
                                                                   const QString& ownerID) {
    SQLiteStatement& statement = db.cached(kSelectRecordings);
    statement.bind({text(ownerID)});
    QList<APIRecordingItem> recordings;
    while (statement.step()) {
        const std::optional<QByteArray> snapshot = statement.data(1);
        // A row can lack a snapshot, for example one that dismissCachedRecording inserted; there
        // is nothing to show for it.
        if (!snapshot)
            continue;
        try {
            recordings.append(WorkspaceJSON::decodeRecording(*snapshot));
        } catch (const std::exception& error) {
            logUnreadable(u"workspace_recordings", statement.text(0), error);
        }
    }
    return recordings;
}

// Sends the owner's journal rows through one committed write that leaves their contents as they
// were. With no pending rows it still takes and releases the write lock, and an SQLite error while
// stepping reaches the caller as an exception.
void WorkspaceCacheOperations::rewriteJournal(SQLiteConnection& db, const QString& ownerID) {
    SQLiteTransaction transaction(db);
    db.cached(kRewriteJournal).bind({text(ownerID)}).run();
    transaction.commit();
}

// Lists the journal, oldest change first. Entries with an unknown entity name or undecodable
// fields are passed over but stay in the table, so the list can be shorter than the journal. A row
// without field data still yields an entry, with its fields left at their default.
QList<WorkspaceJournalEntry> WorkspaceCacheOperations::pendingChanges(SQLiteConnection& db,
                                                                      const QString& ownerID) {
    SQLiteStatement& statement = db.cached(kSelectJournal);
    statement.bind({text(ownerID)});
    QList<WorkspaceJournalEntry> entries;
    while (statement.step()) {
        const std::optional<APIWorkspaceEntity> entity = apiWorkspaceEntityFromRawValue(statement.text(0));
        if (!entity)
            continue;
        WorkspaceJournalEntry entry;
        entry.change.entity = *entity;
        entry.change.id = statement.text(1);
        entry.change.deleted = statement.flag(2);
        entry.change.updatedAt = WorkspaceJSON::date(statement.real(3));
        entry.revision = statement.int64(5);
        if (const std::optional<QByteArray> fields = statement.data(4)) {
            try {
                entry.change.fields = WorkspaceJSON::decodeFields(*fields);
            } catch (const std::exception& error) {
                logUnreadable(u"workspace_wal", statement.text(0) + QLatin1Char('/') + entry.change.id,
                              error);
                // Skips the whole entry: passing it on without its fields would present an edit
                // that changes nothing.
                continue;
            }
        }
        entries.append(entry);
    }
    return entries;
}

// Newest observation first. Rows whose entity name is not known are left out without a log line.
QList<APIWorkspaceConflict> WorkspaceCacheOperations::conflicts(SQLiteConnection& db,
                                                                const QString& ownerID) {
    SQLiteStatement& statement = db.cached(kSelectConflicts);
    statement.bind({text(ownerID)});
    QList<APIWorkspaceConflict> conflicts;
    while (statement.step()) {
        const std::optional<APIWorkspaceEntity> entity = apiWorkspaceEntityFromRawValue(statement.text(0));
        if (!entity)
            continue;
        conflicts.append({*entity, statement.text(1), statement.text(2),
                          WorkspaceJSON::date(statement.real(3)), statement.text(4)});
    }
    return conflicts;
}

std::optional<QString> WorkspaceCacheOperations::syncToken(SQLiteConnection& db, const QString& ownerID) {
    return firstText(db.cached(kSelectSyncToken).bind({text(ownerID)}));
}

// MARK: journal

void WorkspaceCacheOperations::journal(SQLiteConnection& db, const QString& ownerID,
                                       APIWorkspaceEntity entity, const QString& entityID, bool deleted,
                                       const QDateTime& updatedAt, const APIJSONObject& fields) {
    // Merges a change into the entity's one journal row, field by field. A pending {title: "A"}
    // followed by {archived: true} becomes {title: "A", archived: true}; a later title "B"
    // replaces "A". The deleted mark and the time are taken from the latest call alone, so an edit
    // after a deletion clears the mark. The caller must hold a transaction, because another writer
    // between the read and the upsert would have its fields overwritten.
    const QString entityName = apiWorkspaceEntityRawValue(entity);
    APIJSONObject merged;
    SQLiteStatement& read = db.cached(kSelectJournalFields);
    read.bind({text(ownerID), text(entityName), text(entityID)});
    std::optional<QByteArray> stored;
    if (read.step())
        stored = read.data(0);
    // Ends the read of workspace_wal before the upsert below writes to the same table.
    read.run();
    if (stored) {
        try {
            merged = WorkspaceJSON::decodeFields(*stored);
        } catch (const std::exception& error) {
            // The entry could never be pushed as it is; the new fields take its place.
            logUnreadable(u"workspace_wal", entityName + QLatin1Char('/') + entityID, error);
        }
    }
    // Goes over the stored fields last, so the newer value wins where both have the same key.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        merged.insert(it.key(), it.value());
    db.cached(kUpsertJournal)
        .bind({text(ownerID), text(entityName), text(entityID), SQLiteValue::flag(deleted),
               seconds(updatedAt), SQLiteValue::data(WorkspaceJSON::encodeFields(merged))})
        .run();
}

// Journals a change and leaves the cached rows as they are; the more specific enqueue functions
// update those too. Recordings are refused before the transaction opens, so nothing is written for
// them.
void WorkspaceCacheOperations::enqueueChange(SQLiteConnection& db, const QString& ownerID,
                                             APIWorkspaceEntity entity, const QString& entityID, bool deleted,
                                             const QDateTime& updatedAt, const APIJSONObject& fields) {
    if (entity == APIWorkspaceEntity::recording)
        throw WorkspaceStoreError::readOnlyEntity();
    SQLiteTransaction transaction(db);
    journal(db, ownerID, entity, entityID, deleted, updatedAt, fields);
    transaction.commit();
}

// An absent title or archived means "leave as it is", not "clear". Given both, the journal
// receives one merged entry, while the note row is updated in two steps within the same
// transaction.
void WorkspaceCacheOperations::enqueueNoteEdit(SQLiteConnection& db, const QString& ownerID,
                                               const QString& noteID, const std::optional<QString>& title,
                                               std::optional<bool> archived, const QDateTime& updatedAt) {
    APIJSONObject fields;
    if (title)
        fields.insert(QStringLiteral("title"), APIJSONValue::string(*title));
    if (archived)
        fields.insert(QStringLiteral("archived"), APIJSONValue::boolean(*archived));
    // Without this an edit that changes nothing would still create a journal row or raise the
    // revision of a pending one.
    if (fields.isEmpty())
        return;
    SQLiteTransaction transaction(db);
    journal(db, ownerID, APIWorkspaceEntity::note, noteID, false, updatedAt, fields);
    if (archived)
        db.cached(kArchiveNote)
            .bind({SQLiteValue::flag(*archived), seconds(updatedAt), text(ownerID), text(noteID)})
            .run();
    if (title) {
        // Stays NULL when the note has no stored or readable full note, which tells kRenameNote to
        // leave that column alone.
        SQLiteValue fullNote = SQLiteValue::null();
        if (const std::optional<WorkspaceStoredNote> stored = storedNote(db, ownerID, noteID)) {
            if (std::optional<APINote> note = stored->decodedFullNote()) {
                // The stored full note carries its own title and time beside the columns of the
                // row. Both copies have to change together, or the list and the opened note would
                // show different titles.
                note->title = *title;
                note->updatedAt = updatedAt;
                fullNote = SQLiteValue::data(WorkspaceJSON::encodeNote(*note));
            }
        }
        db.cached(kRenameNote)
            .bind({text(*title), seconds(updatedAt), fullNote, fullNote, text(ownerID), text(noteID)})
            .run();
    }
    transaction.commit();
}

// Edits the note only if the cache holds a live row for it, and returns false otherwise with
// nothing written. True means the note is held: with neither title nor archived given it is still
// true, although enqueueNoteEdit then writes nothing.
bool WorkspaceCacheOperations::enqueueHeldNoteEdit(SQLiteConnection& db, const QString& ownerID,
                                                   const QString& noteID, const std::optional<QString>& title,
                                                   std::optional<bool> archived, const QDateTime& updatedAt) {
    // A note the service never listed here (a note file whose service note is gone, say) gets no
    // journal row: the service would hand back a note change without title, start or duration, and
    // every later pull would stop at it.
    if (!firstText(db.cached(kSelectHeldNote).bind({text(ownerID), text(noteID)}))) {
        AppLogger::network().info(LogLine(u"workspace.note_edit_kept_local")
                                      .field(u"id", noteID)
                                      .explain(u"the cache holds no such note"));
        return false;
    }
    enqueueNoteEdit(db, ownerID, noteID, title, archived, updatedAt);
    return true;
}

// Marks the note deleted and drops its audio row. The file itself is only added to filesToRemove;
// the caller must commit first and then pass the list to removeFiles. Needs the caller's
// transaction, as it makes several writes.
void WorkspaceCacheOperations::markNoteDeleted(SQLiteConnection& db, const QString& audioDirectory,
                                               const QString& ownerID, const QString& noteID,
                                               const QDateTime& updatedAt, QStringList& filesToRemove) {
    removeCachedAudioFile(db, audioDirectory, ownerID, noteID, filesToRemove);
    db.cached(kDeleteNote).bind({seconds(updatedAt), text(ownerID), text(noteID)}).run();
}

// Both updates belong in the caller's transaction, so that no reader sees notes still pointing at
// a group that has just been marked deleted.
void WorkspaceCacheOperations::markGroupDeleted(SQLiteConnection& db, const QString& ownerID,
                                                const QString& groupID, const QDateTime& updatedAt) {
    db.cached(kDeleteGroup).bind({seconds(updatedAt), text(ownerID), text(groupID)}).run();
    db.cached(kUngroupNotes).bind({text(ownerID), text(groupID)}).run();
}

// Journals the deletion and applies it to the cache at once for notes and groups. Only a note can
// add to the list of files; for the other kinds removeFiles gets an empty list and does nothing.
void WorkspaceCacheOperations::enqueueDeletion(SQLiteConnection& db, const QString& audioDirectory,
                                               const QString& ownerID, APIWorkspaceEntity entity,
                                               const QString& entityID, const QDateTime& updatedAt) {
    if (entity == APIWorkspaceEntity::recording)
        throw WorkspaceStoreError::readOnlyEntity();
    QStringList files;
    SQLiteTransaction transaction(db);
    // The empty fields add nothing to the merge: earlier pending fields stay in the row, which is
    // now marked deleted.
    journal(db, ownerID, entity, entityID, true, updatedAt, {});
    if (entity == APIWorkspaceEntity::note)
        markNoteDeleted(db, audioDirectory, ownerID, entityID, updatedAt, files);
    else if (entity == APIWorkspaceEntity::group)
        markGroupDeleted(db, ownerID, entityID, updatedAt);
    // A skill stays listed until the service's deletion is pulled.
    transaction.commit();
    // Comes after the commit. Had the commit thrown, the rows would be rolled back and still point
    // at files that must exist.
    removeFiles(files);
}

void WorkspaceCacheOperations::enqueueSkillUpsert(SQLiteConnection& db, const QString& ownerID,
                                                  const QString& skillID, const QString& name,
                                                  const QString& prompt, const std::optional<QString>& color,
                                                  const QDateTime& updatedAt) {
    // An absent colour is written as an explicit null. If the key were left out, the merge in
    // journal would keep an older pending colour: "red" followed by no colour would still push
    // "red".
    APIJSONObject fields{
        {QStringLiteral("name"), APIJSONValue::string(name)},
        {QStringLiteral("prompt"), APIJSONValue::string(prompt)},
        {QStringLiteral("color"), color ? APIJSONValue::string(*color) : APIJSONValue::null()}};
    SQLiteTransaction transaction(db);
    journal(db, ownerID, APIWorkspaceEntity::skill, skillID, false, updatedAt, fields);
    db.cached(kUpsertSkill)
        .bind({text(ownerID), text(skillID), text(name), text(prompt), SQLiteValue::optionalText(color),
               seconds(updatedAt)})
        .run();
    transaction.commit();
}

void WorkspaceCacheOperations::enqueueGroupUpsert(SQLiteConnection& db, const QString& ownerID,
                                                  const QString& groupID, const QString& name,
                                                  qint64 position, const QDateTime& updatedAt) {
    // The position goes into the JSON as a double, which is exact for whole numbers up to 2 to the
    // power 53; the cached row below keeps the full 64-bit integer.
    APIJSONObject fields{{QStringLiteral("id"), APIJSONValue::string(groupID)},
                         {QStringLiteral("name"), APIJSONValue::string(name)},
                         {QStringLiteral("position"), APIJSONValue::number(static_cast<double>(position))}};
    SQLiteTransaction transaction(db);
    journal(db, ownerID, APIWorkspaceEntity::group, groupID, false, updatedAt, fields);
    db.cached(kUpsertGroup)
        .bind({text(ownerID), text(groupID), text(name), SQLiteValue::int64(position), seconds(updatedAt)})
        .run();
    transaction.commit();
}

void WorkspaceCacheOperations::enqueueNoteGroupAssignment(SQLiteConnection& db, const QString& ownerID,
                                                          const QString& noteID,
                                                          const std::optional<QString>& groupID,
                                                          const QDateTime& updatedAt) {
    // No group is sent as null, not left out, so that it replaces a group_id still pending in the
    // journal from an earlier move.
    APIJSONObject fields{
        {QStringLiteral("group_id"), groupID ? APIJSONValue::string(*groupID) : APIJSONValue::null()}};
    SQLiteTransaction transaction(db);
    journal(db, ownerID, APIWorkspaceEntity::note, noteID, false, updatedAt, fields);
    // Changes only group_id in the cached row; the time of the move is kept in the journal row.
    db.cached(kAssignGroup).bind({SQLiteValue::optionalText(groupID), text(ownerID), text(noteID)}).run();
    transaction.commit();
}

// Hides a recording on this device only: nothing is journaled, in line with recordings being
// refused by enqueueChange. Repeating the call changes nothing further.
void WorkspaceCacheOperations::dismissCachedRecording(SQLiteConnection& db, const QString& ownerID,
                                                      const QUuid& clientID) {
    db.cached(kDismissRecording)
        .bind({text(ownerID), text(clientID.toString(QUuid::WithoutBraces).toLower())})
        .run();
}

// MARK: full notes

void WorkspaceCacheOperations::upsertNoteRow(SQLiteConnection& db, const QString& ownerID,
                                             const WorkspaceStoredNote& row,
                                             const std::optional<QByteArray>& fullNote, const QDateTime& now,
                                             bool touch) {
    // The values must follow the placeholders of kUpsertNote, with the touch flag last. The full
    // note comes from the separate argument and not from the row; none is bound as NULL, which
    // keeps the one already stored. The statement stands alone here, so a caller with further
    // writes brings its own transaction.
    db.cached(kUpsertNote)
        .bind({text(ownerID), text(row.id), SQLiteValue::optionalText(row.clientID), text(row.title),
               seconds(row.startedAt), SQLiteValue::real(row.durationSeconds), seconds(row.updatedAt),
               SQLiteValue::flag(row.hasSummary),
               fullNote ? SQLiteValue::data(*fullNote) : SQLiteValue::null(), seconds(now),
               SQLiteValue::flag(row.isArchived), SQLiteValue::optionalText(row.groupID),
               SQLiteValue::int64(touch ? 1 : 0)})
        .run();
}

// Stores a fetched full note and then brings the owner's cache back under its limit, in one
// transaction. The row is built from the note, filled up from the cached row where the note has
// nothing to say.
void WorkspaceCacheOperations::cacheFullNote(SQLiteConnection& db, qint64 noteLimitBytes,
                                             const QString& ownerID, const APINote& note,
                                             const QDateTime& now) {
    const std::optional<WorkspaceStoredNote> current = storedNote(db, ownerID, note.id);
    WorkspaceStoredNote row;
    row.id = note.id;
    row.clientID = note.clientID;
    row.title = note.title;
    row.startedAt = note.startedAt;
    row.durationSeconds = note.durationSeconds;
    row.updatedAt = note.updatedAt;
    row.hasSummary = note.summary.has_value();
    // The archived state is carried over from the cached row, since the upsert overwrites that
    // column. A note not held so far, or held as deleted, starts out as not archived.
    row.isArchived = current && current->isArchived;
    // The note's own group wins, then the cached one. A note that arrives without a group
    // therefore does not lose the one it had.
    row.groupID = note.groupID ? note.groupID : (current ? current->groupID : std::nullopt);
    SQLiteTransaction transaction(db);
    upsertNoteRow(db, ownerID, row, WorkspaceJSON::encodeNote(note), now, true);
    // The upsert above has set last_accessed to now, so older notes go first. The new one is not
    // exempt: unpinned and larger than the whole limit, it is evicted again here and only its list
    // data remains.
    enforceNoteLimit(db, noteLimitBytes, ownerID);
    transaction.commit();
}

// Drops full notes, least recently accessed first, until the total fits; the rows themselves stay
// listed. With a limit of 100 and notes of 60, 50 and 30 bytes from oldest to newest, the total of
// 140 falls to 80 after the first one and the loop stops. A total equal to the limit fits.
void WorkspaceCacheOperations::enforceNoteLimit(SQLiteConnection& db, qint64 noteLimitBytes,
                                                const QString& ownerID) {
    SQLiteStatement& totalQuery = db.cached(kFullNoteTotal);
    totalQuery.bind({text(ownerID)});
    qint64 total = totalQuery.step() ? totalQuery.int64(0) : 0;
    totalQuery.run();
    while (noteLimitBytes < total) {
        SQLiteStatement& oldest = db.cached(kOldestEvictable);
        oldest.bind({text(ownerID)});
        // Only pinned full notes are left, so the total may stay above the limit. Without this
        // return the loop would never end.
        if (!oldest.step())
            return;
        const QString id = oldest.text(0);
        const qint64 length = oldest.int64(1);
        // Id and length are copied out before this, as the row is no longer readable once the
        // statement has finished. The eviction then writes to the table with no read open on it.
        oldest.run();
        db.cached(kEvict).bind({text(ownerID), text(id)}).run();
        // Subtracting the length saves summing the whole table again after each eviction. It holds
        // because kFullNoteTotal and kOldestEvictable measure with the same length function.
        total -= length;
    }
}

// MARK: audio and clearing

void WorkspaceCacheOperations::removeCachedAudioFile(SQLiteConnection& db, const QString& audioDirectory,
                                                     const QString& ownerID, const QString& noteID,
                                                     QStringList& filesToRemove) {
    // The path has to be read before the row is deleted below, as nothing else records where the
    // file is.
    const std::optional<QString> relative =
        firstText(db.cached(kSelectAudioPath).bind({text(ownerID), text(noteID)}));
    if (relative) {
        // A path that audioFilePath refuses is not listed for removal, so no file outside the
        // audio directory is touched, but its row is deleted all the same.
        if (const std::optional<QString> path = audioFilePath(audioDirectory, *relative))
            filesToRemove.append(*path);
    }
    db.cached(kDeleteAudioRow).bind({text(ownerID), text(noteID)}).run();
}

// Runs when the database work is already committed, so a failure is logged and not thrown: there
// is nothing left to roll back, and the remaining files still get their turn. A file that is
// already gone counts as removed.
void WorkspaceCacheOperations::removeFiles(const QStringList& files) {
    for (const QString& path : files) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        QFile file(path);
        if (!file.remove()) {
            AppLogger::lifecycle().error(LogLine(u"workspace.audio_remove_failed")
                                             .field(u"path", path)
                                             .field(u"error", file.errorString()));
        }
    }
}

// Empties the owner's cache but keeps the pending changes in workspace_wal, so edits made offline
// can still be pushed. Other owners' rows are not touched, since every statement is limited to
// this owner.
void WorkspaceCacheOperations::clearCachePreservingWAL(SQLiteConnection& db, const QString& audioDirectory,
                                                       const QString& ownerID) {
    SQLiteTransaction transaction(db);
    SQLiteStatement& paths = db.cached(kSelectOwnerAudioPaths);
    paths.bind({text(ownerID)});
    QStringList files;
    // Collects the paths first, because kClearTables starts by deleting the very rows they come
    // from.
    while (paths.step()) {
        if (const std::optional<QString> path = audioFilePath(audioDirectory, paths.text(0)))
            files.append(*path);
    }
    for (const char* sql : kClearTables)
        db.cached(sql).bind({text(ownerID)}).run();
    transaction.commit();
    // Follows the commit for the same reason as in enqueueDeletion: if clearing fails, the rows
    // come back and their files are still there.
    removeFiles(files);
}

} // namespace corvel
