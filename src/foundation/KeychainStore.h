#pragma once

#include "foundation/KeychainBackend.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace corvel {

// The application's secrets and identities as generic-password items under one keychain service:
// the signed-in session, the device identifier and the last confirmed entitlement, plus the deletes
// that purge items older versions wrote.
//
// A cheap, copyable value. Every operation is a short series of blocking keychain calls made on the
// caller's thread, so callers run them on a SerialWorker, never on the main thread. The job is named
// before it is awaited (g++ 12 destroys a lambda written inside a co_await expression twice):
//     auto job = [store] { return store.loadOrCreateDeviceID(); };
//     const QString deviceID = co_await keychainWorker.run(std::move(job));
// Nothing throws: failures show as an absent value or a false result, and the backend logs them.
class KeychainStore {
public:
    static constexpr QStringView kOpenAISummaryAccount = u"OpenAISummaryAPIToken";                // retired
    static constexpr QStringView kLegacyLLMGatewayAccount = u"AssemblyAILLMGatewayAPIToken";      // retired
    static constexpr QStringView kTranscriptionProvidersKey = u"TranscriptionProviderConfigs_v1"; // retired
    static constexpr QStringView kSummaryProvidersKey = u"SummaryProviderConfigs_v2";             // retired
    static constexpr QStringView kNotionSyncConfigKey = u"NotionSyncConfig_v1";                   // retired
    static constexpr QStringView kSessionKey = u"Session_v1";
    static constexpr QStringView kDeviceIDKey = u"DeviceID_v1";
    static constexpr QStringView kEntitlementKey = u"CachedEntitlement_v1";

    // "divuzororedar", followed by ".dev" or ".staging" when the identifier ends with that suffix,
    // so that build flavours never share items.
    static QString service(const std::optional<QString>& bundleIdentifier);

    // `service` defaults to the one of this build's bundle identifier.
    explicit KeychainStore(std::shared_ptr<KeychainBackend> backend);
    KeychainStore(std::shared_ptr<KeychainBackend> backend, QString service);

    const QString& service() const { return service_; }

    // The stored device identifier (trimmed) when there is one, and nothing is written. Otherwise
    // the device identifier of a stored session that decodes, else a new upper-case UUID; that value
    // is stored and returned, also when storing fails (which is logged).
    QString loadOrCreateDeviceID() const;
    // The two halves of that, for a caller that reads the session item anyway and writes later: the
    // stored device identifier (trimmed) without creating one, and the one a new install takes (the
    // identifier in `sessionData` when it decodes as a whole session, else a new upper-case UUID).
    std::optional<QString> storedDeviceID() const;
    static QString newDeviceID(const std::optional<QByteArray>& sessionData);
    // Stores `deviceID` as the device identifier; a refusal is logged.
    void storeDeviceID(const QString& deviceID) const;
    // Stores and returns a new upper-case UUID.
    QString rotateDeviceID() const;

    // The session's and the cached entitlement's item bytes, for the session subsystem, which owns
    // their JSON forms. Saves report success; deletes report nothing.
    std::optional<QByteArray> loadSessionData() const { return loadData(kSessionKey); }
    bool saveSessionData(const QByteArray& data) const { return saveData(data, kSessionKey); }
    void deleteSession() const { deleteItem(kSessionKey); }
    std::optional<QByteArray> loadCachedEntitlementData() const { return loadData(kEntitlementKey); }
    bool saveCachedEntitlementData(const QByteArray& data) const { return saveData(data, kEntitlementKey); }
    void deleteCachedEntitlement() const { deleteItem(kEntitlementKey); }

    // The retired summary key: "OpenAISummaryAPIToken", else the gateway key, which is then moved
    // to "OpenAISummaryAPIToken"; nothing when neither is stored.
    std::optional<QString> loadOpenAISummaryToken() const;
    // Deletes the retired provider lists and keys, in this order: transcription providers, summary
    // providers, the summary key, the gateway key.
    void deleteRetiredProviderCredentials() const;
    void deleteRetiredNotionSyncConfig() const { deleteItem(kNotionSyncConfigKey); }

    // Raw item access: the item's bytes or nothing; update, else add when missing (true on
    // success); delete ignoring failures.
    std::optional<QByteArray> loadData(QStringView account) const;
    bool saveData(const QByteArray& data, QStringView account) const;
    void deleteItem(QStringView account) const;
    // Whether the keychain can keep items at all (blocks like every other call).
    KeychainBackend::Availability availability() const { return backend_->availability(); }

private:
    std::shared_ptr<KeychainBackend> backend_;
    QString service_;
};

} // namespace corvel
