/*
 * Builds the organization from two string reads; the braces fill `id` and `name` in declaration
 * order.
 */
#include "api/APIOrganization.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIOrganization APIOrganization::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIOrganization{reader.string(QStringLiteral("id")), reader.string(QStringLiteral("name"))};
}

} // namespace corvel
