#pragma once

#include "api/APIWorkspaceChange.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The answer to a pull: the changes since the caller's sync token, in the order to apply them.
// Changes of entity kinds this client does not know are skipped (and counted in one log line),
// so a service that grows a new kind does not stop older clients from syncing.
struct APIWorkspacePull {
    QList<APIWorkspaceChange> changes;
    QString syncToken;

    static constexpr const char* kTypeName = "APIWorkspacePull";
    static APIWorkspacePull fromJson(const QJsonValue& json, const QString& path = {});
    // The pull read straight from the body's bytes, without a parsed document of the whole body; none
    // when the body is not a pull this reading is sure of (not JSON, a member missing or of the
    // wrong kind, a repeated member, an escape in a key, ...). `APIPipeline::decode` then uses
    // `fromJson`, which decodes or refuses the body in the usual words. The records are the same.
    static std::optional<APIWorkspacePull> fromJsonBytes(QByteArrayView body);
    QJsonObject toJson() const;
    friend bool operator==(const APIWorkspacePull&, const APIWorkspacePull&) = default;

    // "sync?" and the encoded query: "since" (when a token is given) and "entities".
    static QString syncPullPath(const std::optional<QString>& since);
};

} // namespace corvel
