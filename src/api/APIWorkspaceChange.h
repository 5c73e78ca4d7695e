#pragma once

#include "api/APIJSONValue.h"
#include "api/APIWorkspaceEntity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvel {

class APIJsonReader;

// One change of one workspace entity, pushed from the local journal or pulled from the service.
struct APIWorkspaceChange {
    APIWorkspaceEntity entity = APIWorkspaceEntity::note;
    QString id;
    bool deleted = false;
    QDateTime updatedAt;
    APIJSONObject fields;

    static APIWorkspaceChange fromJson(const QJsonValue& json, const QString& path = {});
    // The other members of a change whose entity was read already (a pull reads it to skip kinds it
    // does not know).
    static APIWorkspaceChange fromJson(const APIJsonReader& reader, APIWorkspaceEntity entity);
    // All five members, "deleted" and "fields" always present, the time in whole UTC seconds.
    // Throws `APIEncodingError` for a field number that is not finite.
    QJsonObject toJson() const;
    friend bool operator==(const APIWorkspaceChange&, const APIWorkspaceChange&) = default;
};

} // namespace corvel
