#pragma once

#include "platform/NotificationContent.h"

#include <QString>

namespace corvel {

// The user's answer to a notification: a click on its body (the default
// action) or on one of its buttons, with the content that was posted.
struct NotificationResponse {
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    QString actionIdentifier;
    QString requestIdentifier;
    NotificationContent content;
};

} // namespace corvel
