#pragma once

#include "account/WorkspaceCacheClearing.h"

#include <QStringList>

namespace corvel::test {

// Notes which owners' caches the account asked to clear.
class RecordingWorkspaceCache final : public WorkspaceCacheClearing {
public:
    QCoro::Task<void> clearCachePreservingWAL(QString ownerID) override {
        cleared.append(ownerID);
        co_return;
    }
    QStringList cleared;
};

} // namespace corvel::test
