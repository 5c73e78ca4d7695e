/*
 * Converts the answer to a push between JSON and the record. Both directions use the same three
 * member names, so what `toJson` writes has the shape that `fromJson` reads.
 */
#include "api/APIWorkspacePush.h"

#include "api/APIJsonReader.h"

#include <QJsonArray>

namespace corvel {

APIWorkspacePush APIWorkspacePush::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIWorkspacePush push;
    const QJsonArray applied = reader.array(QStringLiteral("applied"));
    for (qsizetype index = 0; index < applied.size(); ++index) {
        // The element path carries the index, so the third entry of `applied` is read under a path
        // of its own rather than the array's, which tells it apart from its neighbours.
        push.applied.append(APIJsonReader::readString(
            applied.at(index), APIJsonReader::elementPath(reader.pathOf(QStringLiteral("applied")), index)));
    }
    push.conflicts = reader.list<APIWorkspaceConflict>(QStringLiteral("conflicts"));
    push.syncToken = reader.string(QStringLiteral("sync_token"));
    return push;
}

QJsonObject APIWorkspacePush::toJson() const {
    QJsonArray conflictArray;
    for (const APIWorkspaceConflict& conflict : conflicts) {
        conflictArray.append(conflict.toJson());
    }
    return QJsonObject{{QStringLiteral("applied"), QJsonArray::fromStringList(applied)},
                       {QStringLiteral("conflicts"), conflictArray},
                       {QStringLiteral("sync_token"), syncToken}};
}

} // namespace corvel
