#pragma once

#include "api/APIEntitlement.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

#include <optional>

namespace corvel {

// The last entitlement the service confirmed and when, kept for recording offline. Every date is
// ISO-8601 text: written in UTC without fractional seconds, read with or without them.
struct CachedEntitlement {
    APIEntitlement entitlement;
    QDateTime lastVerifiedAt;

    QJsonObject toJson() const;
    QByteArray encoded() const;
    static std::optional<CachedEntitlement> fromJson(const QJsonObject& json);
    static std::optional<CachedEntitlement> decode(const QByteArray& data);

    friend bool operator==(const CachedEntitlement&, const CachedEntitlement&) = default;
};

} // namespace corvel
