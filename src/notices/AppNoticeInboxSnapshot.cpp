/*
 * Turns an inbox snapshot into JSON and back. Writing builds one object and prints it compactly;
 * reading checks the outer shape first and then decodes element by element.
 */
#include "notices/AppNoticeInboxSnapshot.h"

#include "foundation/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace corvel {

QJsonObject AppNoticeInboxSnapshot::toJson() const {
    QJsonArray noticeArray;
    // The array keeps the list's order, and reading appends in the same order, so the sequence of
    // notices survives a round trip.
    for (const AppNotice& notice : notices) {
        noticeArray.append(notice.toJson());
    }
    QJsonArray unreadArray;
    for (const QUuid& id : unreadIDs) {
        unreadArray.append(text::uuidText(id));
    }
    QJsonObject object;
    object.insert(QStringLiteral("notices"), noticeArray);
    object.insert(QStringLiteral("unreadIDs"), unreadArray);
    return object;
}

QByteArray AppNoticeInboxSnapshot::toCompactJson() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<AppNoticeInboxSnapshot> AppNoticeInboxSnapshot::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing key gives an undefined value, which fails the array test below just as a wrong
    // type does.
    const QJsonValue noticeArray = object.value(QStringLiteral("notices"));
    const QJsonValue unreadArray = object.value(QStringLiteral("unreadIDs"));
    if (!noticeArray.isArray() || !unreadArray.isArray()) {
        return std::nullopt;
    }
    // A notice that does not decode (damaged, or written by a newer version) is left out on its own
    // rather than costing the whole inbox; the next save writes the file without it.
    AppNoticeInboxSnapshot snapshot;
    for (const QJsonValue& element : noticeArray.toArray()) {
        if (auto notice = AppNotice::fromJson(element)) {
            snapshot.notices.append(std::move(*notice));
        }
    }
    for (const QJsonValue& element : unreadArray.toArray()) {
        // Elements that are not strings are skipped before parsing. Ids are not matched against
        // the notices, so one may remain whose notice was left out above.
        if (const auto id = element.isString() ? text::parseUUID(element.toString()) : std::nullopt) {
            snapshot.unreadIDs.append(*id);
        }
    }
    return snapshot;
}

} // namespace corvel
