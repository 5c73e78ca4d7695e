#pragma once

#include <QString>

#include <QCoroTask>

namespace corvel {

// The part of the local workspace cache the account needs: when a user leaves (sign-out, or the
// service ending the session) that user's cached notes, audio and sync state go, while the journal
// of changes not yet pushed stays. The workspace store implements it.
class WorkspaceCacheClearing {
public:
    virtual ~WorkspaceCacheClearing() = default;
    virtual QCoro::Task<void> clearCachePreservingWAL(QString ownerID) = 0;
};

} // namespace corvel
