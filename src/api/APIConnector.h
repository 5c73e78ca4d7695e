#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// One connector as the service sees it for this account; `id` is also the provider name used in
// the connector paths.
struct APIConnector {
    QString id;
    QString name;
    bool connected = false;
    bool needsReauth = false;
    std::optional<QString> accountLabel;

    static APIConnector fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIConnector&, const APIConnector&) = default;
};

} // namespace corvel
