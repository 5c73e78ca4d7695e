/*
 * Unwraps the "connectors" array of a JSON object into a list of `APIConnector` values.
 */
#include "api/APIConnectorList.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIConnectorList APIConnectorList::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIConnectorList{reader.list<APIConnector>(QStringLiteral("connectors"))};
}

} // namespace corvel
