/*
 * Converts a conflict reported for one field of a workspace entity from and to JSON, using the
 * same five keys in both directions. Apart from the entity and the time, the members are plain
 * required strings.
 */
#include "api/APIWorkspaceConflict.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

APIWorkspaceConflict APIWorkspaceConflict::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIWorkspaceConflict conflict;
    // Decoded strictly, whereas a pull skips the entities it does not know.
    conflict.entity = decodeAPIWorkspaceEntity(reader.raw(QStringLiteral("entity")),
                                               reader.pathOf(QStringLiteral("entity")));
    conflict.id = reader.string(QStringLiteral("id"));
    conflict.field = reader.string(QStringLiteral("field"));
    conflict.winningUpdatedAt = reader.date(QStringLiteral("winning_updated_at"));
    conflict.preservedRevisionID = reader.string(QStringLiteral("preserved_revision_id"));
    return conflict;
}

QJsonObject APIWorkspaceConflict::toJson() const {
    // The time goes through `encodePrecise`, while a change's `toJson` uses `encode`, which gives
    // whole seconds. The two are not interchangeable.
    return QJsonObject{{QStringLiteral("entity"), apiWorkspaceEntityRawValue(entity)},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("field"), field},
                       {QStringLiteral("winning_updated_at"), APIDateCoding::encodePrecise(winningUpdatedAt)},
                       {QStringLiteral("preserved_revision_id"), preservedRevisionID}};
}

} // namespace corvel
