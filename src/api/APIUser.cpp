/*
 * Reads the user from a JSON object and writes it back under the same four keys, with the creation
 * time passing through the date coding.
 */
#include "api/APIUser.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

APIUser APIUser::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    // Filled by position: the order here must follow the order of the members in `APIUser`.
    return APIUser{reader.string(QStringLiteral("id")), reader.string(QStringLiteral("email")),
                   reader.boolean(QStringLiteral("email_verified")),
                   reader.date(QStringLiteral("created_at"))};
}

QJsonObject APIUser::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("email_verified"), emailVerified},
                       {QStringLiteral("created_at"), APIDateCoding::encode(createdAt)}};
}

} // namespace corvel
