#include "api/APIWorkspacePull.h"

#include "api/APIJsonReader.h"
#include "foundation/AppLogger.h"

#include <QJsonArray>
#include <QStringList>

namespace corvel {

namespace {

// What a URL-components builder leaves unencoded in a query value: RFC 3986's query characters
// except "&" (the item separator); "=", "+", "," and "/" stay.
bool isAllowedInQueryValue(char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
        return true;
    }
    static constexpr QByteArrayView kAllowed("-._~!$'()*+,;=:@/?");
    return kAllowed.contains(byte);
}

QString encodedQueryValue(const QString& value) {
    QString out;
    for (const char byte : value.toUtf8()) {
        if (isAllowedInQueryValue(byte)) {
            out.append(QLatin1Char(byte));
        } else {
            out.append(QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                           .toUpper());
        }
    }
    return out;
}

// One element of a pull: a change of an entity this version knows, or none for one it does not.
struct PulledChange {
    std::optional<APIWorkspaceChange> change;

    static PulledChange fromJson(const QJsonValue& json, const QString& path) {
        const APIJsonReader element = APIJsonReader::object(json, path);
        const std::optional<APIWorkspaceEntity> entity =
            apiWorkspaceEntityFromRawValue(element.string(QStringLiteral("entity")));
        if (!entity) {
            return {};
        }
        return {APIWorkspaceChange::fromJson(element, *entity)};
    }
};

} // namespace

APIWorkspacePull APIWorkspacePull::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIWorkspacePull pull;
    pull.syncToken = reader.string(QStringLiteral("sync_token"));
    const QString changesPath = reader.pathOf(QStringLiteral("changes"));
    const QJsonArray changes = reader.array(QStringLiteral("changes"));
    pull.changes.reserve(changes.size());
    qint64 skipped = 0;
    for (qsizetype index = 0; index < changes.size(); ++index) {
        PulledChange pulled = APIJsonReader::element<PulledChange>(changes.at(index), changesPath, index);
        if (!pulled.change) {
            ++skipped;
            continue;
        }
        pull.changes.append(std::move(*pulled.change));
    }
    if (skipped > 0) {
        AppLogger::network().info(QStringLiteral("workspace.pull_skipped_unknown_entities count=") +
                                  QString::number(skipped));
    }
    return pull;
}

QJsonObject APIWorkspacePull::toJson() const {
    QJsonArray changeArray;
    for (const APIWorkspaceChange& change : changes) {
        changeArray.append(change.toJson());
    }
    return QJsonObject{{QStringLiteral("changes"), changeArray}, {QStringLiteral("sync_token"), syncToken}};
}

QString APIWorkspacePull::syncPullPath(const std::optional<QString>& since) {
    QStringList entities;
    for (const APIWorkspaceEntity entity : allAPIWorkspaceEntities()) {
        entities.append(apiWorkspaceEntityRawValue(entity));
    }
    QStringList items;
    if (since) {
        items.append(QStringLiteral("since=") + encodedQueryValue(*since));
    }
    items.append(QStringLiteral("entities=") + encodedQueryValue(entities.join(QLatin1Char(','))));
    return QStringLiteral("sync?") + items.join(QLatin1Char('&'));
}

} // namespace corvel
