/*
 * Builds a connector from one JSON object, with all members read through a single reader that is
 * given the coding path. Only the account label is read as optional; a new member needs a line
 * here as well as a field.
 */
#include "api/APIConnector.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIConnector APIConnector::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIConnector connector;
    connector.id = reader.string(QStringLiteral("id"));
    connector.name = reader.string(QStringLiteral("name"));
    connector.connected = reader.boolean(QStringLiteral("connected"));
    connector.needsReauth = reader.boolean(QStringLiteral("needs_reauth"));
    connector.accountLabel = reader.optionalString(QStringLiteral("account_label"));
    return connector;
}

} // namespace corvel
