/*
 * Turns one chat message into JSON and back. A single table pairs the roles with their texts, and
 * reading, writing and `roleRawValue` all go through it, so both directions agree on "user" and
 * "assistant".
 */
#include "api/APINoteChatTurn.h"

#include "api/APIDateCoding.h"
#include "api/APIEnumTable.h"
#include "api/APIJsonReader.h"

namespace corvel {

namespace {

const APIEnumTable<APINoteChatTurn::Role, 2>
    kRoles("Role",
           {{{APINoteChatTurn::Role::user, "user"}, {APINoteChatTurn::Role::assistant, "assistant"}}});

} // namespace

QString APINoteChatTurn::roleRawValue(Role role) {
    return kRoles.rawValue(role);
}

APINoteChatTurn APINoteChatTurn::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APINoteChatTurn turn;
    turn.id = reader.string(QStringLiteral("id"));
    turn.role =
        kRoles.decodeStrict(reader.raw(QStringLiteral("role")), reader.pathOf(QStringLiteral("role")));
    turn.content = reader.string(QStringLiteral("content"));
    turn.createdAt = reader.date(QStringLiteral("created_at"));
    return turn;
}

QJsonObject APINoteChatTurn::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("role"), roleRawValue(role)},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("created_at"), APIDateCoding::encodePrecise(createdAt)}};
}

// Equal turns must hash alike, so the time goes in as milliseconds since the epoch: 12:00 UTC and
// 14:00 at +02:00 compare equal as `QDateTime` and give the same number.
size_t qHash(const APINoteChatTurn& turn, size_t seed) noexcept {
    return qHashMulti(seed, turn.id, static_cast<int>(turn.role), turn.content,
                      turn.createdAt.toMSecsSinceEpoch());
}

} // namespace corvel
