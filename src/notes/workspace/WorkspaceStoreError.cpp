/*
 * Builds the errors of the workspace cache and words them for logs. Each factory passes its kind
 * and at most one detail, an SQLite message or an entity identifier, through the private
 * constructor, which renders the text once. The result code matters only to SQLite errors; the
 * other kinds carry 0.
 */
#include "notes/workspace/WorkspaceStoreError.h"

#include <sqlite3.h>

namespace corvel {

// The text comes from errorDescription(), which reads the other three members, so what_ must stay
// declared after them; initialized earlier, it would be built from unset values.
WorkspaceStoreError::WorkspaceStoreError(Kind kind, QString payload, int resultCode)
    : kind_(kind)
    , payload_(std::move(payload))
    , resultCode_(resultCode)
    , what_(errorDescription().toStdString()) {}

WorkspaceStoreError WorkspaceStoreError::sqlite(const QString& message, int resultCode) {
    return WorkspaceStoreError(Kind::sqlite, message, resultCode);
}

WorkspaceStoreError WorkspaceStoreError::incompleteNoteChange(const QString& noteID) {
    return WorkspaceStoreError(Kind::incompleteNoteChange, noteID, 0);
}

WorkspaceStoreError WorkspaceStoreError::incompleteSkillChange(const QString& skillID) {
    return WorkspaceStoreError(Kind::incompleteSkillChange, skillID, 0);
}

WorkspaceStoreError WorkspaceStoreError::incompleteGroupChange(const QString& groupID) {
    return WorkspaceStoreError(Kind::incompleteGroupChange, groupID, 0);
}

WorkspaceStoreError WorkspaceStoreError::readOnlyEntity() {
    return WorkspaceStoreError(Kind::readOnlyEntity, {}, 0);
}

WorkspaceStoreError WorkspaceStoreError::ownerCleared() {
    return WorkspaceStoreError(Kind::ownerCleared, {}, 0);
}

bool WorkspaceStoreError::isDamagedFile() const {
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX, 779, masks to
    // 11, which is SQLITE_CORRUPT.
    const int primary = resultCode_ & 0xff;
    return kind_ == Kind::sqlite && (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT);
}

QString WorkspaceStoreError::errorDescription() const {
    switch (kind_) {
    case Kind::sqlite:
        if ((resultCode_ & 0xff) == SQLITE_BUSY || (resultCode_ & 0xff) == SQLITE_LOCKED) {
            return QStringLiteral("Workspace cache error: the cache is in use by another process (") +
                   payload_ + QLatin1Char(')');
        }
        return QStringLiteral("Workspace cache error: ") + payload_;
    case Kind::incompleteNoteChange:
        return QStringLiteral("Initial note change %1 did not include complete metadata.").arg(payload_);
    case Kind::incompleteSkillChange:
        return QStringLiteral("Initial skill change %1 did not include complete fields.").arg(payload_);
    case Kind::incompleteGroupChange:
        return QStringLiteral("Initial group change %1 did not include a name.").arg(payload_);
    case Kind::readOnlyEntity:
        return QStringLiteral("Recordings are read-only workspace entities.");
    case Kind::ownerCleared:
        return QStringLiteral("The workspace cache was cleared while the sync ran.");
    }
    // Reached only when kind_ holds no listed value; without a default case, compilers can warn
    // about a kind that has no text.
    return {};
}

} // namespace corvel
