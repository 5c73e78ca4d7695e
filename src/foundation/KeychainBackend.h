#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvel {

// The platform's store of generic-password items, each identified by (service, account) and holding
// opaque bytes. Implementations block and are thread-safe; callers keep them off the main thread.
// Failures are logged by the implementation; callers see only an absent value or a failed status.
class KeychainBackend {
public:
    enum class Status { Success, ItemNotFound, Failure };
    // Whether items can be kept at all: `missing` when there is no keychain to keep them in (no
    // Secret Service, no default keyring), `locked` when it is there but locked.
    enum class Availability { available, missing, locked };

    virtual ~KeychainBackend() = default;

    // The item's bytes; nothing when there is no such item or it cannot be read.
    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    // Replaces the bytes of an existing item, leaving its other attributes alone.
    virtual Status update(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Adds a new item.
    virtual Status add(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Deletes the item if there is one; failures are only logged.
    virtual void remove(const QString& service, const QString& account) = 0;
    // Asked after a read found nothing or a write failed, to say why to the user. Never prompts.
    virtual Availability availability() { return Availability::available; }
};

} // namespace corvel
