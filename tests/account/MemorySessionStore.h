#pragma once

#include "account/SessionPersisting.h"
#include "foundation/Text.h"

namespace corvel::test {

// Session persistence held in memory, for tests about the coordinator's own logic; the keychain-backed
// store has tests of its own against the real keyring.
class MemorySessionStore final : public SessionPersisting {
public:
    std::optional<StoredSession> loadSession() override { return session; }
    bool saveSession(const StoredSession& value) override {
        ++sessionWrites;
        if (failWrites)
            return false;
        session = value;
        return true;
    }
    void deleteSession() override { session.reset(); }

    QString loadOrCreateDeviceID() override {
        if (deviceID.isEmpty())
            deviceID = text::newUUIDText();
        return deviceID;
    }
    QString rotateDeviceID() override {
        deviceID = text::newUUIDText();
        return deviceID;
    }

    std::optional<CachedEntitlement> loadCachedEntitlement() override { return entitlement; }
    bool saveCachedEntitlement(const CachedEntitlement& value) override {
        if (failWrites)
            return false;
        entitlement = value;
        return true;
    }
    void deleteCachedEntitlement() override { entitlement.reset(); }
    KeychainBackend::Availability storageAvailability() const override { return availability; }

    std::optional<StoredSession> session;
    std::optional<CachedEntitlement> entitlement;
    QString deviceID;
    bool failWrites = false;
    // What a keychain that could not be read reports (a locked or missing keyring).
    KeychainBackend::Availability availability = KeychainBackend::Availability::available;
    int sessionWrites = 0;
};

} // namespace corvel::test
