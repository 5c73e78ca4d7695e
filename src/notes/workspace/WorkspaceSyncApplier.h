#pragma once

#include "api/APIJSONValue.h"
#include "api/APIWorkspacePull.h"
#include "api/APIWorkspacePush.h"
#include "notes/workspace/WorkspaceJournalEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

class SQLiteConnection;

// Takes the service's answers into the cache, each in one immediate transaction: a push answer
// (acknowledged journal entries leave, conflicts are recorded, the token is stored) and a pull
// (every change merged into the cached rows, then the token). A pull with a change that cannot be
// applied changes nothing, its token included.
class WorkspaceSyncApplier {
public:
    static void applyPush(SQLiteConnection& db, const QString& ownerID,
                          const QList<WorkspaceJournalEntry>& pushed, const APIWorkspacePush& response,
                          const QDateTime& now);
    static void applyPull(SQLiteConnection& db, const QString& audioDirectory, const QString& ownerID,
                          const APIWorkspacePull& response, const QDateTime& now);

    // "true"/"1" and "false"/"0" in any letter case, numbers (zero is false), booleans; none else.
    static std::optional<bool> boolField(const std::optional<APIJSONValue>& value);

private:
    static void applyChange(SQLiteConnection& db, const QString& audioDirectory, const QString& ownerID,
                            const APIWorkspaceChange& change, const QDateTime& now,
                            QStringList& filesToRemove);
    static void applyNoteChange(SQLiteConnection& db, const QString& audioDirectory, const QString& ownerID,
                                const APIWorkspaceChange& change, const QDateTime& now,
                                QStringList& filesToRemove);
    static void applySkillChange(SQLiteConnection& db, const QString& ownerID,
                                 const APIWorkspaceChange& change);
    static void applyGroupChange(SQLiteConnection& db, const QString& ownerID,
                                 const APIWorkspaceChange& change);
    static void applyRecordingChange(SQLiteConnection& db, const QString& ownerID,
                                     const APIWorkspaceChange& change);
    static void storeSyncToken(SQLiteConnection& db, const QString& ownerID, const QString& token);
};

} // namespace corvel
