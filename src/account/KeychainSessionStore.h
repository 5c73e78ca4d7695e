#pragma once

#include "account/SessionPersisting.h"
#include "foundation/KeychainStore.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class SerialWorker;

// The session coordinator's persistence in the keychain. Keychain calls block, so they all run on a
// serial worker: the items are read once when the store is opened, and every later write or delete
// is queued there in order while the coordinator carries on with the value in memory. A write the
// keychain refuses is reported through `onWriteFailed` (on the main thread); nothing is ever written
// anywhere else.
class KeychainSessionStore final : public SessionPersisting {
public:
    // Reads the session, the cached entitlement and the device id. When there is no device id, one is
    // made (the session's, else a new one) and its write queued on `worker` after the reads, so the
    // open waits for reads alone. `worker` must outlive the store.
    static QCoro::Task<std::shared_ptr<KeychainSessionStore>> open(KeychainStore keychain,
                                                                   SerialWorker& worker);

    // Called on the main thread once per refused session write, with what the keychain said of
    // itself afterwards (`available`: it refused for another reason).
    using WriteFailureHandler = std::function<void(KeychainBackend::Availability)>;
    void setWriteFailureHandler(WriteFailureHandler handler) { onWriteFailed_ = std::move(handler); }

    std::optional<StoredSession> loadSession() override { return session_; }
    KeychainBackend::Availability storageAvailability() const override { return availability_; }
    bool saveSession(const StoredSession& session) override;
    void deleteSession() override;
    QString loadOrCreateDeviceID() override { return deviceID_; }
    QString rotateDeviceID() override;
    std::optional<CachedEntitlement> loadCachedEntitlement() override { return entitlement_; }
    bool saveCachedEntitlement(const CachedEntitlement& entitlement) override;
    void deleteCachedEntitlement() override;

    // Completes once every write queued so far has run.
    QCoro::Task<void> flush();

    KeychainSessionStore(KeychainStore keychain, SerialWorker& worker);

private:
    KeychainStore keychain_;
    SerialWorker& worker_;
    std::optional<StoredSession> session_;
    std::optional<CachedEntitlement> entitlement_;
    QString deviceID_;
    KeychainBackend::Availability availability_ = KeychainBackend::Availability::available;
    WriteFailureHandler onWriteFailed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvel
