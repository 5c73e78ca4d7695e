#pragma once

#include "api/APIWorkspaceEntity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvel {

// A field on which the service kept another revision than the pushed one.
struct APIWorkspaceConflict {
    APIWorkspaceEntity entity = APIWorkspaceEntity::note;
    QString id;
    QString field;
    QDateTime winningUpdatedAt;
    QString preservedRevisionID;

    static APIWorkspaceConflict fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIWorkspaceConflict&, const APIWorkspaceConflict&) = default;
};

} // namespace corvel
