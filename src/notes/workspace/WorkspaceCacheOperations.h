#pragma once

#include "api/APIJSONValue.h"
#include "api/APINote.h"
#include "api/APIRecordingItem.h"
#include "api/APIWorkspaceConflict.h"
#include "api/APIWorkspaceEntity.h"
#include "notes/workspace/WorkspaceCachedGroup.h"
#include "notes/workspace/WorkspaceCachedNote.h"
#include "notes/workspace/WorkspaceCachedSkill.h"
#include "notes/workspace/WorkspaceJournalEntry.h"
#include "notes/workspace/WorkspaceStoredNote.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace corvel {

class SQLiteConnection;

// The reads and local edits of the workspace cache, each on an open connection of the store's
// worker. Every statement filters on or writes the owner. A local edit writes its journal entry and
// its effect on the cached rows in one transaction, so the two never part. `now` is the moment of
// the operation, taken by the caller.
class WorkspaceCacheOperations {
public:
    // Reads. The list carries no full notes (`fullNote` is always absent); `cachedNote` reads one,
    // `cachedFullNotes` all of them by note id (an undecodable one is left out, logged).
    static QList<WorkspaceCachedNote> cachedNotes(SQLiteConnection& db, const QString& ownerID);
    static QHash<QString, APINote> cachedFullNotes(SQLiteConnection& db, const QString& ownerID);
    // Reading a note with its full note records the access (least-recently-used eviction).
    static std::optional<WorkspaceCachedNote> cachedNote(SQLiteConnection& db, const QString& ownerID,
                                                         const QString& id, const QDateTime& now);
    static std::optional<QString> noteID(SQLiteConnection& db, const QString& ownerID,
                                         const QString& clientID);
    // The absolute path of the note's cached audio file; a row whose file is gone is dropped.
    static std::optional<QString> cachedAudioPath(SQLiteConnection& db, const QString& audioDirectory,
                                                  const QString& ownerID, const QString& noteID,
                                                  const QDateTime& now);
    static QList<WorkspaceCachedSkill> cachedSkills(SQLiteConnection& db, const QString& ownerID);
    static QList<WorkspaceCachedGroup> cachedGroups(SQLiteConnection& db, const QString& ownerID);
    // A snapshot that does not decode is skipped and kept (one log line).
    static QList<APIRecordingItem> cachedRecordings(SQLiteConnection& db, const QString& ownerID);
    // Oldest first. A row of an unknown entity or with fields that do not decode is skipped and kept.
    static QList<WorkspaceJournalEntry> pendingChanges(SQLiteConnection& db, const QString& ownerID);
    // Writes the owner's journal rows back unchanged, committed: fails where a push answer could not
    // be stored.
    static void rewriteJournal(SQLiteConnection& db, const QString& ownerID);
    static QList<APIWorkspaceConflict> conflicts(SQLiteConnection& db, const QString& ownerID);
    static std::optional<QString> syncToken(SQLiteConnection& db, const QString& ownerID);
    static std::optional<WorkspaceStoredNote> storedNote(SQLiteConnection& db, const QString& ownerID,
                                                         const QString& id);

    // Local edits. Throws `WorkspaceStoreError::readOnlyEntity` for recordings before writing.
    static void enqueueChange(SQLiteConnection& db, const QString& ownerID, APIWorkspaceEntity entity,
                              const QString& entityID, bool deleted, const QDateTime& updatedAt,
                              const APIJSONObject& fields);
    static void enqueueNoteEdit(SQLiteConnection& db, const QString& ownerID, const QString& noteID,
                                const std::optional<QString>& title, std::optional<bool> archived,
                                const QDateTime& updatedAt);
    // As `enqueueNoteEdit`, for a note the cache holds (not deleted) only: false, and nothing written,
    // otherwise.
    static bool enqueueHeldNoteEdit(SQLiteConnection& db, const QString& ownerID, const QString& noteID,
                                    const std::optional<QString>& title, std::optional<bool> archived,
                                    const QDateTime& updatedAt);
    static void enqueueDeletion(SQLiteConnection& db, const QString& audioDirectory, const QString& ownerID,
                                APIWorkspaceEntity entity, const QString& entityID,
                                const QDateTime& updatedAt);
    static void enqueueSkillUpsert(SQLiteConnection& db, const QString& ownerID, const QString& skillID,
                                   const QString& name, const QString& prompt,
                                   const std::optional<QString>& color, const QDateTime& updatedAt);
    static void enqueueGroupUpsert(SQLiteConnection& db, const QString& ownerID, const QString& groupID,
                                   const QString& name, qint64 position, const QDateTime& updatedAt);
    static void enqueueNoteGroupAssignment(SQLiteConnection& db, const QString& ownerID,
                                           const QString& noteID, const std::optional<QString>& groupID,
                                           const QDateTime& updatedAt);
    static void dismissCachedRecording(SQLiteConnection& db, const QString& ownerID, const QUuid& clientID);
    static void cacheFullNote(SQLiteConnection& db, qint64 noteLimitBytes, const QString& ownerID,
                              const APINote& note, const QDateTime& now);
    static void clearCachePreservingWAL(SQLiteConnection& db, const QString& audioDirectory,
                                        const QString& ownerID);

    // Shared with applying pulled changes.
    static void upsertNoteRow(SQLiteConnection& db, const QString& ownerID, const WorkspaceStoredNote& row,
                              const std::optional<QByteArray>& fullNote, const QDateTime& now, bool touch);
    // The note's cached audio file is added to `filesToRemove` for the caller to remove once its
    // transaction has committed: a rollback must leave the file with its row.
    static void markNoteDeleted(SQLiteConnection& db, const QString& audioDirectory, const QString& ownerID,
                                const QString& noteID, const QDateTime& updatedAt,
                                QStringList& filesToRemove);
    static void markGroupDeleted(SQLiteConnection& db, const QString& ownerID, const QString& groupID,
                                 const QDateTime& updatedAt);
    static void removeCachedAudioFile(SQLiteConnection& db, const QString& audioDirectory,
                                      const QString& ownerID, const QString& noteID,
                                      QStringList& filesToRemove);
    // Removes cached audio files whose rows are gone (after the commit). A file that cannot be
    // removed is logged and left: its row is gone already, and the change stands.
    static void removeFiles(const QStringList& files);
    static void enforceNoteLimit(SQLiteConnection& db, qint64 noteLimitBytes, const QString& ownerID);
    // The file of a `relative_path` inside the audio folder; none for a path that leads out of it.
    static std::optional<QString> audioFilePath(const QString& audioDirectory, const QString& relativePath);

private:
    static void journal(SQLiteConnection& db, const QString& ownerID, APIWorkspaceEntity entity,
                        const QString& entityID, bool deleted, const QDateTime& updatedAt,
                        const APIJSONObject& fields);
};

} // namespace corvel
