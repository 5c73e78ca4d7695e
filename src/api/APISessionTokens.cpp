/*
 * Reads a session's two tokens and its lifetime, all required. The lifetime stays relative, so the
 * caller must note the time of receipt.
 */
#include "api/APISessionTokens.h"

#include "api/APIJsonReader.h"

namespace corvel {

APISessionTokens APISessionTokens::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APISessionTokens{reader.string(QStringLiteral("access_token")),
                            reader.string(QStringLiteral("refresh_token")),
                            reader.number(QStringLiteral("expires_in"))};
}

} // namespace corvel
