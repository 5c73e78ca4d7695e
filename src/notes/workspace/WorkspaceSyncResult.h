#pragma once

#include <QSet>
#include <QString>

namespace corvel {

// The outcome of one workspace sync.
struct WorkspaceSyncResult {
    // Journal entries sent (0 when none were pending).
    int pushedChangeCount = 0;
    // Changes the pull brought, every entity, deletions included.
    int pulledChangeCount = 0;
    // Pulled note changes that are not deletions.
    QSet<QString> updatedNoteIDs;
    // Every conflict the cache holds for the owner after the sync, earlier ones included.
    int conflictCount = 0;
    // The token the pull returned.
    QString syncToken;
    // The pull started from no token: the cache was new, cleared or set aside, and now holds the
    // whole workspace.
    bool pulledFromStart = false;

    friend bool operator==(const WorkspaceSyncResult&, const WorkspaceSyncResult&) = default;
};

} // namespace corvel
