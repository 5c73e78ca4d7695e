#include "account/KeychainSessionStore.h"

#include "foundation/AppLogger.h"
#include "foundation/SerialWorker.h"
#include "foundation/Text.h"

#include <QCoreApplication>

namespace corvel {

namespace {

struct Snapshot {
    std::optional<QByteArray> session;
    std::optional<QByteArray> entitlement;
    std::optional<QString> deviceID;
    KeychainBackend::Availability availability = KeychainBackend::Availability::available;
};

} // namespace

KeychainSessionStore::KeychainSessionStore(KeychainStore keychain, SerialWorker& worker)
    : keychain_(std::move(keychain))
    , worker_(worker) {}

QCoro::Task<std::shared_ptr<KeychainSessionStore>> KeychainSessionStore::open(KeychainStore keychain,
                                                                              SerialWorker& worker) {
    auto store = std::make_shared<KeychainSessionStore>(keychain, worker);
    // Only reads: the app waits for them before its first window. The task is made before it is
    // awaited: g++ 12 may destroy a co_await operand's temporaries twice, and this lambda owns a copy
    // of the store.
    QCoro::Task<Snapshot> reading = worker.run([keychain] {
        Snapshot read{keychain.loadSessionData(), keychain.loadCachedEntitlementData(),
                      keychain.storedDeviceID()};
        // No session may mean a keychain that cannot be read: the user would appear signed out
        // without a word.
        if (!read.session)
            read.availability = keychain.availability();
        return read;
    });
    Snapshot snapshot = co_await std::move(reading);
    if (snapshot.session)
        store->session_ = StoredSession::decode(*snapshot.session);
    if (snapshot.entitlement)
        store->entitlement_ = CachedEntitlement::decode(*snapshot.entitlement);
    store->availability_ = snapshot.availability;
    if (snapshot.deviceID) {
        store->deviceID_ = *std::move(snapshot.deviceID);
        co_return store;
    }
    // A first start: the identifier is made from what was read and used at once; storing it (a search
    // and a write, each a round trip to the keyring) is queued like every later write.
    store->deviceID_ = KeychainStore::newDeviceID(snapshot.session);
    worker.post([keychain, deviceID = store->deviceID_] { keychain.storeDeviceID(deviceID); });
    co_return store;
}

bool KeychainSessionStore::saveSession(const StoredSession& session) {
    session_ = session;
    const QByteArray data = session.encoded();
    std::weak_ptr<bool> alive = alive_;
    KeychainStore keychain = keychain_;
    worker_.post([keychain, data, alive, this] {
        if (keychain.saveSessionData(data))
            return;
        const KeychainBackend::Availability availability = keychain.availability();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, availability, this] {
                if (alive.lock() && onWriteFailed_)
                    onWriteFailed_(availability);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void KeychainSessionStore::deleteSession() {
    session_.reset();
    worker_.post([keychain = keychain_] { keychain.deleteSession(); });
}

QString KeychainSessionStore::rotateDeviceID() {
    // Made here so the next sign-in sees it at once; stored in order with every other write.
    deviceID_ = text::newUUIDText();
    worker_.post([keychain = keychain_, id = deviceID_] {
        if (!keychain.saveData(id.toUtf8(), KeychainStore::kDeviceIDKey))
            AppLogger::network().error(
                QStringLiteral("keychain.device_id_write_failed — next sign-in will register a new device"));
    });
    AppLogger::network().notice(
        QStringLiteral("keychain.device_id_rotated — this install is now a new device"));
    return deviceID_;
}

bool KeychainSessionStore::saveCachedEntitlement(const CachedEntitlement& entitlement) {
    entitlement_ = entitlement;
    worker_.post([keychain = keychain_, data = entitlement.encoded()] {
        if (!keychain.saveCachedEntitlementData(data))
            AppLogger::lifecycle().error(
                QStringLiteral("keychain.entitlement_write_failed — recording offline will rely on a fresh "
                               "check after a restart"));
    });
    return true;
}

void KeychainSessionStore::deleteCachedEntitlement() {
    entitlement_.reset();
    worker_.post([keychain = keychain_] { keychain.deleteCachedEntitlement(); });
}

QCoro::Task<void> KeychainSessionStore::flush() {
    co_await worker_.run([] {});
}

} // namespace corvel
