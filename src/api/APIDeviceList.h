#pragma once

#include "api/APIDevice.h"

#include <QJsonValue>
#include <QList>
#include <QString>

namespace corvel {

// The device list answer: {"devices": [...]}.
struct APIDeviceList {
    QList<APIDevice> devices;

    static constexpr const char* kTypeName = "APIDeviceList";
    static APIDeviceList fromJson(const QJsonValue& json, const QString& path = {});
};

} // namespace corvel
