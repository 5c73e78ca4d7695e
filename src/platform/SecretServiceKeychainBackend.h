#pragma once

#include "foundation/KeychainBackend.h"

#include <mutex>

namespace corvel {

// Keychain items in the freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret. Items
// carry the attributes "service" and "account" under the schema "com.corvel.app.GenericPassword" and
// go to the default collection. Calls block (D-Bus round trips) and must not run on the main thread.
//
// Nothing is ever written anywhere else: with no Secret Service, or a locked collection or item,
// reads give nothing and writes fail, with an error line in the "Network" log. No unlock prompt is
// ever raised.
class SecretServiceKeychainBackend final : public KeychainBackend {
public:
    static constexpr char kSchemaName[] = "com.corvel.app.GenericPassword";

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    Status update(const QString& service, const QString& account, const QByteArray& data) override;
    Status add(const QString& service, const QString& account, const QByteArray& data) override;
    void remove(const QString& service, const QString& account) override;
    // `missing` without a Secret Service or a default keyring, `locked` when that keyring is locked.
    Availability availability() override;

private:
    std::mutex mutex_; // one conversation with the Secret Service at a time
};

} // namespace corvel
