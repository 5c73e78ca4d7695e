/*
 * Reads one destination from a JSON object.
 */
#include "api/APIConnectorDestination.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIConnectorDestination APIConnectorDestination::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    // All three fields are strings matched by position, so swapping two of them would still
    // compile and mix up the values.
    return APIConnectorDestination{reader.string(QStringLiteral("id")), reader.string(QStringLiteral("name")),
                                   reader.string(QStringLiteral("kind"))};
}

} // namespace corvel
