/*
 * Holds the outcome of a push as a plain value: what was applied, what conflicted and a sync
 * token, with JSON conversion both ways and equality over all members.
 */
#pragma once

#include "api/APIWorkspaceConflict.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

// The answer to a push.
struct APIWorkspacePush {
    QStringList applied;
    QList<APIWorkspaceConflict> conflicts;
    QString syncToken;

    static constexpr const char* kTypeName = "APIWorkspacePush";
    static APIWorkspacePush fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIWorkspacePush&, const APIWorkspacePush&) = default;
};

} // namespace corvel
