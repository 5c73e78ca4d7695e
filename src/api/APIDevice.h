#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// One device of the account's device list. Only "id" is strict: every other member that is
// missing, null or of the wrong type reads as absent (and `revoked` as false).
struct APIDevice {
    QString id;
    std::optional<QString> name;
    std::optional<QString> platform;
    std::optional<QString> appVersion;
    std::optional<QDateTime> lastSeenAt;
    bool revoked = false;
    std::optional<QDateTime> createdAt;

    static APIDevice fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIDevice&, const APIDevice&) = default;
};

} // namespace corvel
