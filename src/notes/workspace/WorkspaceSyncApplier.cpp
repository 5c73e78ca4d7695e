/*
 * Turns the service's push answers and pulled changes into statements on the workspace tables. A
 * pulled change first meets the journal: a pending local deletion can drop it, and a pending local
 * edit can lay its fields over it. What remains is routed by entity to a method that, for notes,
 * skills and groups, fills absent fields from the stored row before writing the whole row back.
 * Values are bound by position, so each bind list has to follow the order of the question marks in
 * its statement. Files to delete are only collected while rows change and are removed after the
 * commit.
 */
#include "notes/workspace/WorkspaceSyncApplier.h"

#include "foundation/AppLogger.h"
#include "notes/workspace/SQLiteConnection.h"
#include "notes/workspace/SQLiteTransaction.h"
#include "notes/workspace/WorkspaceCacheOperations.h"
#include "notes/workspace/WorkspaceJSON.h"
#include "notes/workspace/WorkspaceStoreError.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace corvel {

namespace {

// The revision is part of the match, so an entry pushed at revision 3 that now stands at 4 is not
// found; deleting no row is not an error here.
constexpr const char* kRemoveJournalEntry =
    "DELETE FROM workspace_wal WHERE owner_id = ? AND entity = ? AND entity_id = ? AND revision = ?";
// OR IGNORE skips a row that would break a uniqueness constraint instead of failing the
// transaction, so a conflict already on record keeps its first observed_at.
constexpr const char* kRecordConflict =
    "INSERT OR IGNORE INTO workspace_conflicts (owner_id, entity, entity_id, field, winning_updated_at, "
    "preserved_revision_id, observed_at) VALUES (?, ?, ?, ?, ?, ?, ?)";
// A push answer's token only moves a token a completed pull stored: a cache that never finished a
// pull (a fresh file, say, after a damaged one was set aside with unsent edits) would otherwise ask
// only for the changes after its own push and never receive the account's notes and groups.
constexpr const char* kAdvanceToken = "UPDATE workspace_sync_state SET sync_token = ? WHERE owner_id = ?";
// Unlike the UPDATE above, this creates the owner's row when there is none. A completed pull is
// what brings that row into being, and from then on push answers can move its token.
constexpr const char* kStoreToken = "INSERT INTO workspace_sync_state (owner_id, sync_token) VALUES (?, ?) "
                                    "ON CONFLICT(owner_id) DO UPDATE SET sync_token = excluded.sync_token";
// The row stays behind as a tombstone with the time of the deletion. An id the cache does not hold
// matches nothing and no tombstone is made.
constexpr const char* kDeleteSkill =
    "UPDATE workspace_skills SET deleted = 1, updated_at = ? WHERE owner_id = ? AND id = ?";
// Deleted rows are left out, so a tombstone's old name and prompt cannot fill the gaps of a later
// change: a skill that comes back must bring both itself.
constexpr const char* kSelectSkill =
    "SELECT name, prompt, color FROM workspace_skills WHERE owner_id = ? AND id = ? AND deleted = 0";
// Every column is overwritten, so the caller has to pass merged values, not just the changed ones.
// Setting deleted to 0 in the conflict branch is what revives a tombstone.
constexpr const char* kUpsertSkill =
    "INSERT INTO workspace_skills (owner_id, id, name, prompt, color, updated_at, deleted) VALUES (?, ?, ?, "
    "?, ?, ?, 0) "
    "ON CONFLICT(owner_id, id) DO UPDATE SET name = excluded.name, prompt = excluded.prompt, "
    "color = excluded.color, updated_at = excluded.updated_at, deleted = 0";
// As with skills, a deleted group counts as not stored, so its old name and position are not
// carried into a revival.
constexpr const char* kSelectGroup =
    "SELECT name, position FROM workspace_groups WHERE owner_id = ? AND id = ? AND deleted = 0";
constexpr const char* kUpsertGroup =
    "INSERT INTO workspace_groups (owner_id, id, name, position, updated_at, deleted) VALUES (?, ?, ?, ?, ?, "
    "0) "
    "ON CONFLICT(owner_id, id) DO UPDATE SET name = excluded.name, position = excluded.position, "
    "updated_at = excluded.updated_at, deleted = 0";
// The comparison includes equality, so a tie goes to the local deletion: one made at 100 holds
// against a pulled change of 100 or 99, but not against one of 101.
constexpr const char* kPendingDeletion = "SELECT 1 FROM workspace_wal WHERE owner_id = ? AND entity = ? AND "
                                         "entity_id = ? AND deleted = 1 AND updated_at >= ?";
// Only edits are read here. Journalled deletions are the business of the statement above, and a
// tie in time again favours the local side.
constexpr const char* kPendingFields =
    "SELECT fields_json FROM workspace_wal WHERE owner_id = ? AND entity = ? "
    "AND entity_id = ? AND deleted = 0 AND updated_at >= ?";
// Recordings have no tombstone: the row goes, and its locally_dismissed value with it.
constexpr const char* kDeleteRecording =
    "DELETE FROM workspace_recordings WHERE owner_id = ? AND client_id = ?";
// The conflict branch leaves locally_dismissed alone, so a fresh snapshot from the service does
// not bring back a recording dismissed here. Only a newly inserted row starts at 0.
constexpr const char* kUpsertRecording =
    "INSERT INTO workspace_recordings (owner_id, client_id, snapshot, locally_dismissed) VALUES (?, ?, ?, 0) "
    "ON CONFLICT(owner_id, client_id) DO UPDATE SET snapshot = excluded.snapshot";

SQLiteValue text(const QString& value) {
    return SQLiteValue::text(value);
}

// None means the key is absent. A key that is present with a JSON null comes back as a value, and
// clearableText relies on that difference to tell "unchanged" from "cleared".
std::optional<APIJSONValue> field(const APIWorkspaceChange& change, const char* key) {
    const auto it = change.fields.constFind(QString::fromLatin1(key));
    if (it == change.fields.constEnd())
        return std::nullopt;
    return it.value();
}

// An absent key and a value that is not a string both give none. Callers therefore fall back to
// the stored text in both cases, which suits fields that must not be cleared, such as a title.
std::optional<QString> stringField(const APIWorkspaceChange& change, const char* key) {
    const std::optional<APIJSONValue> value = field(change, key);
    return value ? value->stringValue() : std::nullopt;
}

// Present as a string: that string; present as anything else (null included): none; absent: `stored`.
std::optional<QString> clearableText(const APIWorkspaceChange& change, const char* key,
                                     const std::optional<QString>& stored) {
    // With "g1" stored, a change without the key keeps "g1", a null gives none and "g2" replaces
    // it.
    const std::optional<APIJSONValue> value = field(change, key);
    if (!value)
        return stored;
    return value->stringValue();
}

// None covers three cases alike: no such key, a value that is not a string, and a text that does
// not parse as a date.
std::optional<QDateTime> dateField(const APIWorkspaceChange& change, const char* key) {
    const std::optional<QString> value = stringField(change, key);
    return value ? WorkspaceJSON::parseDate(*value) : std::nullopt;
}

// A position truncated toward zero; a number that is not finite or leaves the 64-bit range is held at
// the nearest end of the range (NaN reads as no position).
std::optional<qint64> positionField(const APIWorkspaceChange& change) {
    const std::optional<APIJSONValue> value = field(change, "position");
    const std::optional<double> number = value ? value->numberValue() : std::nullopt;
    // NaN compares false with everything, so it would slip past both range checks below and reach
    // the cast.
    if (!number || std::isnan(*number))
        return std::nullopt;
    constexpr double upper = 9223372036854774784.0; // the largest double below 2^63
    // Converting a double outside the target's range is undefined behaviour in C++, so both ends,
    // infinities included, are settled before the cast. Inside the range 2.9 becomes 2 and -2.9
    // becomes -2.
    if (*number >= upper)
        return std::numeric_limits<qint64>::max();
    if (*number <= -upper)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(*number));
}

// A note or group deleted here, no earlier than the pulled change was made, whose deletion is still
// in the journal. A pull can carry such an entity as the service still had it (the deletion came
// after the push of a sync in flight); applying that would list it again until a later sync pushed
// the deletion and pulled its tombstone. A change made after the deletion still revives the row.
bool deletedLocally(SQLiteConnection& db, const QString& ownerID, const APIWorkspaceChange& change) {
    // A pulled deletion agrees with a local one and may go through. Skills and recordings are not
    // checked here at all.
    if (change.deleted ||
        (change.entity != APIWorkspaceEntity::note && change.entity != APIWorkspaceEntity::group))
        return false;
    SQLiteStatement& read = db.cached(kPendingDeletion);
    read.bind({text(ownerID), text(apiWorkspaceEntityRawValue(change.entity)), text(change.id),
               SQLiteValue::real(WorkspaceJSON::seconds(change.updatedAt))});
    // Only the existence of a row matters, so the answer is what step() returns. It is kept in a
    // variable because the shared cached statement still has to be finished with run().
    const bool pending = read.step();
    read.run();
    return pending;
}

// The pulled change with the fields of a local edit still in the journal laid over it, when that edit
// is no older than the change. A pull that was under way when the edit was made carries the entity as
// the service had it before; applying it as it is would put the old values back in the row (the list
// shows the old title again) until a later sync pushed the edit and pulled it back. A change made
// after the edit wins, as it does at the service.
APIWorkspaceChange withPendingEdit(SQLiteConnection& db, const QString& ownerID,
                                   const APIWorkspaceChange& change) {
    // A deletion is applied without looking at its fields, so there is nothing to lay over.
    // Recordings are passed on as they came.
    if (change.deleted || change.entity == APIWorkspaceEntity::recording) {
        return change;
    }
    SQLiteStatement& read = db.cached(kPendingFields);
    read.bind({text(ownerID), text(apiWorkspaceEntityRawValue(change.entity)), text(change.id),
               SQLiteValue::real(WorkspaceJSON::seconds(change.updatedAt))});
    std::optional<QByteArray> stored;
    if (read.step()) {
        // The column is copied out before run() is called on the same statement, as in the other
        // reads in this file.
        stored = read.data(0);
    }
    read.run();
    if (!stored) {
        return change;
    }
    // The overlay works key by key. A pulled title "A" with archived false, under a pending title
    // "B", becomes title "B" with archived false. The change's own updatedAt is not touched; only
    // the fields are.
    APIWorkspaceChange merged = change;
    try {
        const APIJSONObject pending = WorkspaceJSON::decodeFields(*stored);
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            merged.fields.insert(it.key(), it.value());
        }
    } catch (const std::exception&) {
        // An unreadable entry is never pushed either; the service's copy stands.
        return change;
    }
    return merged;
}

} // namespace

// The forms are tried in turn: boolean, number, then text. 2 and 0.5 count as true, "TRUE" is
// true, and a text such as "yes" gives none, which leaves the caller to use its fallback.
std::optional<bool> WorkspaceSyncApplier::boolField(const std::optional<APIJSONValue>& value) {
    if (!value)
        return std::nullopt;
    if (const std::optional<bool> flag = value->boolValue())
        return flag;
    if (const std::optional<double> number = value->numberValue())
        return *number != 0;
    if (const std::optional<QString> string = value->stringValue()) {
        const QString lowered = string->toLower();
        if (lowered == QLatin1String("true") || lowered == QLatin1String("1"))
            return true;
        if (lowered == QLatin1String("false") || lowered == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

// Opens no transaction of its own. applyPull calls it inside its transaction, so the token and the
// rows it stands for are committed together.
void WorkspaceSyncApplier::storeSyncToken(SQLiteConnection& db, const QString& ownerID,
                                          const QString& token) {
    db.cached(kStoreToken).bind({text(ownerID), text(token)}).run();
}

// Settles the journal against one push answer. The list must be the entries that were actually
// sent, since their revisions decide which journal rows may go.
void WorkspaceSyncApplier::applyPush(SQLiteConnection& db, const QString& ownerID,
                                     const QList<WorkspaceJournalEntry>& pushed,
                                     const APIWorkspacePush& response, const QDateTime& now) {
    QSet<QString> acknowledged(response.applied.cbegin(), response.applied.cend());
    // A conflict also counts as an answer: the service has decided the matter, so the entry leaves
    // the journal instead of being pushed again, and the conflict is recorded further down.
    for (const APIWorkspaceConflict& conflict : response.conflicts)
        acknowledged.insert(conflict.id);
    SQLiteTransaction transaction(db);
    for (const WorkspaceJournalEntry& entry : pushed) {
        // An id the answer names neither as applied nor as a conflict stays in the journal and
        // goes out with the next push.
        if (!acknowledged.contains(entry.change.id))
            continue;
        // An entry edited again since it was read carries a higher revision and stays for the next push.
        db.cached(kRemoveJournalEntry)
            .bind({text(ownerID), text(apiWorkspaceEntityRawValue(entry.change.entity)),
                   text(entry.change.id), SQLiteValue::int64(entry.revision)})
            .run();
    }
    for (const APIWorkspaceConflict& conflict : response.conflicts) {
        // The winning time comes from the service, while observed_at is the caller's clock and the
        // same for all conflicts of one answer.
        db.cached(kRecordConflict)
            .bind({text(ownerID), text(apiWorkspaceEntityRawValue(conflict.entity)), text(conflict.id),
                   text(conflict.field), SQLiteValue::real(WorkspaceJSON::seconds(conflict.winningUpdatedAt)),
                   text(conflict.preservedRevisionID), SQLiteValue::real(WorkspaceJSON::seconds(now))})
            .run();
    }
    // The token comes first in this bind list and the owner second, the reverse of kStoreToken.
    // For an owner without a stored token the statement changes no row.
    db.cached(kAdvanceToken).bind({text(response.syncToken), text(ownerID)}).run();
    transaction.commit();
}

// Applies the changes in the order they were sent, and the whole batch stands or falls together.
// An exception from any one of them leaves before the commit and before any file is removed.
void WorkspaceSyncApplier::applyPull(SQLiteConnection& db, const QString& audioDirectory,
                                     const QString& ownerID, const APIWorkspacePull& response,
                                     const QDateTime& now) {
    QStringList files;
    SQLiteTransaction transaction(db);
    for (const APIWorkspaceChange& pulled : response.changes) {
        // A skipped change is still used up: the token stored below moves past it. The local
        // deletion in the journal is what carries the matter on at the next push.
        if (deletedLocally(db, ownerID, pulled))
            continue;
        const APIWorkspaceChange change = withPendingEdit(db, ownerID, pulled);
        try {
            applyChange(db, audioDirectory, ownerID, change, now, files);
        } catch (const std::exception& error) {
            // The pull ends here and keeps its token, so the service sends this change again; the line
            // says which one holds every later change back.
            AppLogger::network().error(LogLine(u"workspace.pull_change_failed")
                                           .field(u"entity", apiWorkspaceEntityRawValue(change.entity))
                                           .field(u"id", change.id)
                                           .field(u"error", QString::fromUtf8(error.what())));
            throw;
        }
    }
    // Stored after the last change has been applied, so the token does not get ahead of the rows.
    storeSyncToken(db, ownerID, response.syncToken);
    transaction.commit();
    // A rollback cannot bring a deleted file back. Removing files only after the commit means a
    // failed pull leaves the restored rows with their files still in place.
    WorkspaceCacheOperations::removeFiles(files);
}

void WorkspaceSyncApplier::applyChange(SQLiteConnection& db, const QString& audioDirectory,
                                       const QString& ownerID, const APIWorkspaceChange& change,
                                       const QDateTime& now, QStringList& filesToRemove) {
    // Each target handles its own deletions. Only notes need the audio directory, the current time
    // and the file list, because only their deletion can leave files to remove.
    switch (change.entity) {
    case APIWorkspaceEntity::note:
        applyNoteChange(db, audioDirectory, ownerID, change, now, filesToRemove);
        break;
    case APIWorkspaceEntity::skill:
        applySkillChange(db, ownerID, change);
        break;
    case APIWorkspaceEntity::group:
        applyGroupChange(db, ownerID, change);
        break;
    case APIWorkspaceEntity::recording:
        applyRecordingChange(db, ownerID, change);
        break;
    }
}

// Merges a note change, which may name only the fields that changed, with the cached row and
// writes the full row back. A change that only archives a cached note thus keeps its title, start
// and duration.
void WorkspaceSyncApplier::applyNoteChange(SQLiteConnection& db, const QString& audioDirectory,
                                           const QString& ownerID, const APIWorkspaceChange& change,
                                           const QDateTime& now, QStringList& filesToRemove) {
    if (change.deleted) {
        WorkspaceCacheOperations::markNoteDeleted(db, audioDirectory, ownerID, change.id, change.updatedAt,
                                                  filesToRemove);
        return;
    }
    const std::optional<WorkspaceStoredNote> stored =
        WorkspaceCacheOperations::storedNote(db, ownerID, change.id);
    const std::optional<QString> title = stringField(change, "title")
                                             ? stringField(change, "title")
                                             : (stored ? std::optional(stored->title) : std::nullopt);
    const std::optional<QDateTime> startedAt =
        dateField(change, "started_at") ? dateField(change, "started_at")
                                        : (stored ? std::optional(stored->startedAt) : std::nullopt);
    std::optional<double> duration;
    if (const std::optional<APIJSONValue> value = field(change, "duration_seconds"))
        duration = value->numberValue();
    if (!duration && stored)
        duration = stored->durationSeconds;
    // Reached with a gap only when the row is not cached and the change is partial. The tests ask
    // whether a value is present, so an empty title or a duration of 0 passes. The exception stops
    // the whole pull.
    if (!title || !startedAt || !duration)
        throw WorkspaceStoreError::incompleteNoteChange(change.id);

    WorkspaceStoredNote row;
    row.id = change.id;
    row.clientID = clearableText(change, "client_id", stored ? stored->clientID : std::nullopt);
    row.title = *title;
    row.startedAt = *startedAt;
    row.durationSeconds = *duration;
    // The time inside the fields takes precedence, and the time of the change itself stands in
    // when that is absent or unreadable.
    row.updatedAt = dateField(change, "updated_at").value_or(change.updatedAt);
    const std::optional<APIJSONValue> hasSummary = field(change, "has_summary");
    // Read through boolValue() alone, without the number and text forms boolField accepts for
    // archived below. Anything else keeps the stored flag, or false for a new note.
    row.hasSummary =
        hasSummary && hasSummary->boolValue() ? *hasSummary->boolValue() : stored && stored->hasSummary;
    row.isArchived = boolField(field(change, "archived")).value_or(stored && stored->isArchived);
    row.groupID = clearableText(change, "group_id", stored ? stored->groupID : std::nullopt);

    std::optional<QByteArray> fullNote;
    if (stored) {
        // The full note repeats values that also live in the row, so a cached copy is rebuilt with
        // the merged ones to keep the two in agreement. Content the change does not cover is
        // carried over. Without a readable copy, fullNote stays none.
        if (const std::optional<APINote> cached = stored->decodedFullNote()) {
            APINote rebuilt = *cached;
            rebuilt.clientID = row.clientID;
            rebuilt.title = row.title;
            rebuilt.startedAt = row.startedAt;
            rebuilt.durationSeconds = row.durationSeconds;
            rebuilt.updatedAt = row.updatedAt;
            rebuilt.groupID = row.groupID;
            // Once the row says there is no summary, the cached full note must not go on showing
            // one, so both the summary and its status go.
            if (!row.hasSummary) {
                rebuilt.summary.reset();
                rebuilt.summaryStatus.reset();
            }
            fullNote = WorkspaceJSON::encodeNote(rebuilt);
        }
    }
    WorkspaceCacheOperations::upsertNoteRow(db, ownerID, row, fullNote, now, false);
}

// Merges a skill change with the stored skill. Name and prompt can be replaced but not cleared,
// while color can be cleared by a null.
void WorkspaceSyncApplier::applySkillChange(SQLiteConnection& db, const QString& ownerID,
                                            const APIWorkspaceChange& change) {
    if (change.deleted) {
        db.cached(kDeleteSkill)
            .bind(
                {SQLiteValue::real(WorkspaceJSON::seconds(change.updatedAt)), text(ownerID), text(change.id)})
            .run();
        return;
    }
    SQLiteStatement& read = db.cached(kSelectSkill);
    read.bind({text(ownerID), text(change.id)});
    std::optional<QString> storedName;
    std::optional<QString> storedPrompt;
    std::optional<QString> storedColor;
    if (read.step()) {
        storedName = read.text(0);
        storedPrompt = read.text(1);
        storedColor = read.optionalText(2);
    }
    read.run();
    const std::optional<QString> name =
        stringField(change, "name") ? stringField(change, "name") : storedName;
    const std::optional<QString> prompt =
        stringField(change, "prompt") ? stringField(change, "prompt") : storedPrompt;
    // Both are needed for a new or revived skill. An empty string counts as present; only a
    // missing value stops the pull here.
    if (!name || !prompt)
        throw WorkspaceStoreError::incompleteSkillChange(change.id);
    const std::optional<QString> color = clearableText(change, "color", storedColor);
    db.cached(kUpsertSkill)
        .bind({text(ownerID), text(change.id), text(*name), text(*prompt), SQLiteValue::optionalText(color),
               SQLiteValue::real(WorkspaceJSON::seconds(change.updatedAt))})
        .run();
}

void WorkspaceSyncApplier::applyGroupChange(SQLiteConnection& db, const QString& ownerID,
                                            const APIWorkspaceChange& change) {
    if (change.deleted) {
        WorkspaceCacheOperations::markGroupDeleted(db, ownerID, change.id, change.updatedAt);
        return;
    }
    SQLiteStatement& read = db.cached(kSelectGroup);
    read.bind({text(ownerID), text(change.id)});
    std::optional<QString> storedName;
    std::optional<qint64> storedPosition;
    if (read.step()) {
        storedName = read.text(0);
        storedPosition = read.int64(1);
    }
    read.run();
    const std::optional<QString> name =
        stringField(change, "name") ? stringField(change, "name") : storedName;
    if (!name)
        throw WorkspaceStoreError::incompleteGroupChange(change.id);
    // The change's position wins, then the stored one, then 0. A stored 4 stays 4 when the change
    // has no usable position, and a new group without one starts at 0.
    const qint64 position = positionField(change).value_or(storedPosition.value_or(0));
    db.cached(kUpsertGroup)
        .bind({text(ownerID), text(change.id), text(*name), SQLiteValue::int64(position),
               SQLiteValue::real(WorkspaceJSON::seconds(change.updatedAt))})
        .run();
}

void WorkspaceSyncApplier::applyRecordingChange(SQLiteConnection& db, const QString& ownerID,
                                                const APIWorkspaceChange& change) {
    if (change.deleted) {
        // The id is lower-cased here and in the upsert below, because the text comparison in
        // SQLite is case-sensitive and the two have to meet on the same key.
        db.cached(kDeleteRecording).bind({text(ownerID), text(change.id.toLower())}).run();
        return;
    }
    // The fields go through JSON into an APIRecordingItem, and that item is what gets stored.
    // Nothing is merged with an earlier snapshot, so the change has to describe the recording in
    // full. The row's key is taken from the decoded item.
    const APIRecordingItem item = WorkspaceJSON::decodeRecording(WorkspaceJSON::encodeFields(change.fields));
    db.cached(kUpsertRecording)
        .bind({text(ownerID), text(item.clientID.toString(QUuid::WithoutBraces).toLower()),
               SQLiteValue::data(WorkspaceJSON::encodeRecording(item))})
        .run();
}

} // namespace corvel
