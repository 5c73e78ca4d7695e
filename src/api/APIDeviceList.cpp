/*
 * Unwraps the "devices" array, with elements of type `APIDevice`, whose decoding tolerates odd
 * optional members.
 */
#include "api/APIDeviceList.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIDeviceList APIDeviceList::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIDeviceList{reader.list<APIDevice>(QStringLiteral("devices"))};
}

} // namespace corvel
