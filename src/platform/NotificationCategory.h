#pragma once

#include "platform/NotificationAction.h"

#include <QList>
#include <QString>

namespace corvel {

// A kind of notification and the buttons every notification of it offers.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    friend bool operator==(const NotificationCategory&, const NotificationCategory&) = default;
};

} // namespace corvel
