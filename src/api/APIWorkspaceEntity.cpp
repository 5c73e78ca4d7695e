/*
 * Ties each workspace entity to its name in JSON through one table, which serves writing, the
 * lenient lookup and the strict decoding alike.
 */
#include "api/APIWorkspaceEntity.h"

#include "api/APIEnumTable.h"

namespace corvel {

namespace {

// A new entity needs a row here, a larger count in the type and a place in
// `allAPIWorkspaceEntities`, which is a separate list; missing there, it would never be asked for
// in a pull.
const APIEnumTable<APIWorkspaceEntity, 4> kTable("APIWorkspaceEntity",
                                                 {{{APIWorkspaceEntity::note, "note"},
                                                   {APIWorkspaceEntity::skill, "skill"},
                                                   {APIWorkspaceEntity::group, "group"},
                                                   {APIWorkspaceEntity::recording, "recording"}}});

} // namespace

QList<APIWorkspaceEntity> allAPIWorkspaceEntities() {
    return {APIWorkspaceEntity::note, APIWorkspaceEntity::skill, APIWorkspaceEntity::group,
            APIWorkspaceEntity::recording};
}

QString apiWorkspaceEntityRawValue(APIWorkspaceEntity entity) {
    return kTable.rawValue(entity);
}

std::optional<APIWorkspaceEntity> apiWorkspaceEntityFromRawValue(const QString& raw) {
    return kTable.fromRawValue(raw);
}

APIWorkspaceEntity decodeAPIWorkspaceEntity(const QJsonValue& json, const QString& path) {
    return kTable.decodeStrict(json, path);
}

} // namespace corvel
