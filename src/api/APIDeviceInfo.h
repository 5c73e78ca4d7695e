#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvel {

// This installation as the service's device list knows it; sent with every sign-in.
struct APIDeviceInfo {
    QString id;
    QString name;
    QString platform;
    std::optional<QString> appVersion;

    // The written object has no "app_version" at all when the version is unknown.
    QJsonObject toJson() const;
    friend bool operator==(const APIDeviceInfo&, const APIDeviceInfo&) = default;

    // The running installation: the computer's name (the generic "Linux" when it has none),
    // platform "linux", and the app-info table's short version when that is a string.
    static APIDeviceInfo current(const QString& id, const QString& hostName,
                                 const std::optional<QVariantMap>& infoDictionary);
    // The same with the computer's name looked up (see `DeviceHostName`).
    static QCoro::Task<APIDeviceInfo> current(QString id, std::optional<QVariantMap> infoDictionary);
};

} // namespace corvel
