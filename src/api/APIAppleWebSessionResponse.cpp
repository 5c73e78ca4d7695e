/*
 * Reads the Apple sign-in answer from a JSON object; the braced initializer is positional, so its
 * order must follow the struct's members: session, user, state.
 */
#include "api/APIAppleWebSessionResponse.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIAppleWebSessionResponse APIAppleWebSessionResponse::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIAppleWebSessionResponse{reader.record<APISessionTokens>(QStringLiteral("session")),
                                      reader.record<APIUser>(QStringLiteral("user")),
                                      reader.string(QStringLiteral("state"))};
}

} // namespace corvel
