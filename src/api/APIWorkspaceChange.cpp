#include "api/APIWorkspaceChange.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

APIWorkspaceChange APIWorkspaceChange::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIWorkspaceChange change;
    change.entity = decodeAPIWorkspaceEntity(reader.raw(QStringLiteral("entity")),
                                             reader.pathOf(QStringLiteral("entity")));
    change.id = reader.string(QStringLiteral("id"));
    change.deleted = reader.optionalBoolean(QStringLiteral("deleted")).value_or(false);
    change.updatedAt = reader.date(QStringLiteral("updated_at"));
    if (reader.hasValue(QStringLiteral("fields"))) {
        change.fields = APIJSONValue::objectFromJson(reader.raw(QStringLiteral("fields")),
                                                     reader.pathOf(QStringLiteral("fields")));
    }
    return change;
}

QJsonObject APIWorkspaceChange::toJson() const {
    return QJsonObject{{QStringLiteral("entity"), apiWorkspaceEntityRawValue(entity)},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("deleted"), deleted},
                       {QStringLiteral("fields"), APIJSONValue::objectToJson(fields)},
                       {QStringLiteral("updated_at"), APIDateCoding::encode(updatedAt)}};
}

} // namespace corvel
