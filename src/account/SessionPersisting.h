#pragma once

#include "account/CachedEntitlement.h"
#include "foundation/KeychainBackend.h"
#include "foundation/StoredSession.h"

#include <QString>

#include <optional>

namespace corvel {

// Where the session coordinator keeps the session, this installation's device id and the cached
// entitlement across restarts. Operations are synchronous and throw nothing; a read that fails gives
// none. Writes report whether they were stored, so that a sign-in which will not survive a restart
// can be told to the user instead of being lost silently.
class SessionPersisting {
public:
    virtual ~SessionPersisting() = default;

    virtual std::optional<StoredSession> loadSession() = 0;
    // Whether sessions can be kept across restarts, as found when the store was opened: a keychain
    // that is missing or locked gives no session and will keep none.
    virtual KeychainBackend::Availability storageAvailability() const {
        return KeychainBackend::Availability::available;
    }
    virtual bool saveSession(const StoredSession& session) = 0;
    virtual void deleteSession() = 0;

    // The stable id of this installation, created and stored on first use.
    virtual QString loadOrCreateDeviceID() = 0;
    virtual QString rotateDeviceID() = 0;

    virtual std::optional<CachedEntitlement> loadCachedEntitlement() = 0;
    virtual bool saveCachedEntitlement(const CachedEntitlement& entitlement) = 0;
    virtual void deleteCachedEntitlement() = 0;
};

} // namespace corvel
