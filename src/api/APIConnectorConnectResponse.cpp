/*
 * Reads the answer to a completed connection, leaving the nested connector to its own decoder
 * through the reader.
 */
#include "api/APIConnectorConnectResponse.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIConnectorConnectResponse APIConnectorConnectResponse::fromJson(const QJsonValue& json,
                                                                  const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    // The values are matched to fields by position, so their order must follow the declaration.
    return APIConnectorConnectResponse{reader.record<APIConnector>(QStringLiteral("connector")),
                                       reader.string(QStringLiteral("state"))};
}

} // namespace corvel
