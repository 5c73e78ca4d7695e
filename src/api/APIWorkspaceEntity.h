#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The kinds of things a workspace holds; the order of `allAPIWorkspaceEntities` is the order of
// the pull's "entities" parameter.
enum class APIWorkspaceEntity { note, skill, group, recording };

QList<APIWorkspaceEntity> allAPIWorkspaceEntities();
QString apiWorkspaceEntityRawValue(APIWorkspaceEntity entity);
// Exact, case-sensitive.
std::optional<APIWorkspaceEntity> apiWorkspaceEntityFromRawValue(const QString& raw);
APIWorkspaceEntity decodeAPIWorkspaceEntity(const QJsonValue& json, const QString& path);

} // namespace corvel
