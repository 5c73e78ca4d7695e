#pragma once

#include "api/APIWorkspaceChange.h"

namespace corvel {

// One pending change of the journal with its revision: every local edit of the entity raises the
// revision, so a push answer removes the entry only while it still holds the copy that was pushed.
struct WorkspaceJournalEntry {
    APIWorkspaceChange change;
    qint64 revision = 0;

    friend bool operator==(const WorkspaceJournalEntry&, const WorkspaceJournalEntry&) = default;
};

} // namespace corvel
