/*
 * Converts one workspace change from and to JSON. The public entry reads the entity first and
 * hands the rest to the second `fromJson`, which a pull calls directly once it has recognised the
 * entity itself.
 */
#include "api/APIWorkspaceChange.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

APIWorkspaceChange APIWorkspaceChange::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    const QString entityKey = QStringLiteral("entity");
    // The raw value goes along with its own path, so that a decoding error can name the member.
    return fromJson(reader, decodeAPIWorkspaceEntity(reader.raw(entityKey), reader.pathOf(entityKey)));
}

APIWorkspaceChange APIWorkspaceChange::fromJson(const APIJsonReader& reader, APIWorkspaceEntity entity) {
    APIWorkspaceChange change;
    change.entity = entity;
    change.id = reader.string(QStringLiteral("id"));
    // A change without this member is an update, not a deletion.
    change.deleted = reader.optionalBoolean(QStringLiteral("deleted")).value_or(false);
    change.updatedAt = reader.date(QStringLiteral("updated_at"));
    const QString fieldsKey = QStringLiteral("fields");
    // Without this member `fields` stays empty; since `toJson` writes it regardless, the round
    // trip adds an empty object.
    if (const QJsonValue fields = reader.present(fieldsKey); !fields.isUndefined()) {
        change.fields = APIJSONValue::objectFromJson(fields, reader.pathOf(fieldsKey));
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
