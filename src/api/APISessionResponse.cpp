/*
 * Reads a session answer by handing its two nested objects, both required, to the fromJson of
 * their own types.
 */
#include "api/APISessionResponse.h"

#include "api/APIJsonReader.h"

namespace corvel {

APISessionResponse APISessionResponse::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APISessionResponse{reader.record<APISessionTokens>(QStringLiteral("session")),
                              reader.record<APIUser>(QStringLiteral("user"))};
}

} // namespace corvel
