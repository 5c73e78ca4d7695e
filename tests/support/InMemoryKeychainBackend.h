#pragma once

#include "foundation/KeychainBackend.h"

#include <QHash>
#include <QPair>

#include <mutex>

namespace corvel::test {

// A keychain held in memory, for tests of the code above the keychain. It can be told to refuse
// writes, as a locked or missing Secret Service does.
class InMemoryKeychainBackend final : public KeychainBackend {
public:
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    Status update(const QString& service, const QString& account, const QByteArray& data) override;
    Status add(const QString& service, const QString& account, const QByteArray& data) override;
    void remove(const QString& service, const QString& account) override;

    Availability availability() override;

    void setWritesFail(bool fail);
    // Not `available`: reads give nothing and writes fail, as a missing or locked keyring does.
    void setAvailability(Availability availability);
    bool contains(const QString& service, const QString& account) const;
    int itemCount() const;
    // How many update and add calls were made; lets tests see that a read wrote nothing.
    int writeCount() const;

private:
    mutable std::mutex mutex_;
    QHash<QPair<QString, QString>, QByteArray> items_;
    bool writesFail_ = false;
    Availability availability_ = Availability::available;
    int writeCount_ = 0;
};

} // namespace corvel::test
