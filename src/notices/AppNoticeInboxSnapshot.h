#pragma once

#include "notices/AppNotice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <optional>

namespace corvel {

// The content of one account's inbox file: notices newest first, and the ids
// of the unread ones in ascending text order.
struct AppNoticeInboxSnapshot {
    QList<AppNotice> notices;
    QList<QUuid> unreadIDs;

    QJsonObject toJson() const;
    QByteArray toCompactJson() const;

    // None when the document is not an object with a "notices" array and an
    // "unreadIDs" array. A single notice or id that cannot be read is left
    // out rather than costing the user the whole inbox.
    static std::optional<AppNoticeInboxSnapshot> fromJson(const QByteArray& json);

    friend bool operator==(const AppNoticeInboxSnapshot&, const AppNoticeInboxSnapshot&) = default;
};

} // namespace corvel
