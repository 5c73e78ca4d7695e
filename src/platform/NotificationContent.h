#pragma once

#include <QString>
#include <QVariantMap>

namespace corvel {

// What one desktop notification shows and carries. `userInfo` never leaves the
// process: the notification server only sees title, body, actions and hints.
struct NotificationContent {
    QString title;
    QString body;
    QString categoryIdentifier;
    QString threadIdentifier;
    bool playsDefaultSound = true;
    QVariantMap userInfo;

    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

} // namespace corvel
