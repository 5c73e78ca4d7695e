#pragma once

#include <QString>

namespace corvel {

// One button of a notification category. The title is already localised.
struct NotificationAction {
    QString identifier;
    QString title;
    bool destructive = false;

    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

} // namespace corvel
