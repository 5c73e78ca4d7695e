/*
 * Unwraps the "destinations" array of a JSON object; the reader's list call builds the elements as
 * `APIConnectorDestination` values in a single expression.
 */
#include "api/APIConnectorDestinationList.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIConnectorDestinationList APIConnectorDestinationList::fromJson(const QJsonValue& json,
                                                                  const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIConnectorDestinationList{reader.list<APIConnectorDestination>(QStringLiteral("destinations"))};
}

} // namespace corvel
