#pragma once

#include "notices/AppNoticeInboxSnapshot.h"

#include <QString>

#include <optional>

namespace corvel {

// Where the notice centre keeps each account's inbox.
class AppNoticeInboxPersisting {
public:
    virtual ~AppNoticeInboxPersisting() = default;

    // The stored inbox of that owner; none when there is none or it cannot be read.
    virtual std::optional<AppNoticeInboxSnapshot> load(const QString& ownerID) = 0;
    // Replaces the owner's stored inbox; failures are handled inside.
    virtual void save(const AppNoticeInboxSnapshot& snapshot, const QString& ownerID) = 0;

protected:
    AppNoticeInboxPersisting() = default;
    AppNoticeInboxPersisting(const AppNoticeInboxPersisting&) = default;
    AppNoticeInboxPersisting& operator=(const AppNoticeInboxPersisting&) = default;
};

} // namespace corvel
