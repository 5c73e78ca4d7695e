/*
 * Describes this installation and writes it as JSON. The coroutine looks up the computer's name
 * and passes it to the plain overload, which needs no waiting and holds the rules for defaults.
 */
#include "api/APIDeviceInfo.h"

#include "api/DeviceHostName.h"

#include <QCoroTask>

namespace corvel {

namespace {

const QString kVersionKey = QStringLiteral("CFBundleShortVersionString");

} // namespace

QJsonObject APIDeviceInfo::toJson() const {
    QJsonObject json{
        {QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("platform"), platform}};
    if (appVersion) {
        json.insert(QStringLiteral("app_version"), *appVersion);
    }
    return json;
}

APIDeviceInfo APIDeviceInfo::current(const QString& id, const QString& hostName,
                                     const std::optional<QVariantMap>& infoDictionary) {
    APIDeviceInfo info;
    info.id = id;
    const QString trimmed = hostName.trimmed();
    // A name made only of spaces counts as none, because it is trimmed before the test.
    info.name = trimmed.isEmpty() ? QStringLiteral("Linux") : trimmed;
    info.platform = QStringLiteral("linux");
    if (infoDictionary) {
        const QVariant version = infoDictionary->value(kVersionKey);
        // A version stored as a number is left out rather than converted to text.
        if (version.typeId() == QMetaType::QString) {
            info.appVersion = version.toString();
        }
    }
    return info;
}

// The parameters are taken by value because the coroutine may be suspended during the lookup, when
// a caller's temporaries could already be gone.
QCoro::Task<APIDeviceInfo> APIDeviceInfo::current(QString id, std::optional<QVariantMap> infoDictionary) {
    const QString hostName = co_await DeviceHostName::lookup();
    co_return current(id, hostName, infoDictionary);
}

} // namespace corvel
