#pragma once

#include "platform/NotificationContent.h"
#include "platform/NotificationResponse.h"

namespace corvel {

class NotificationCenterDelegate {
public:
    virtual ~NotificationCenterDelegate() = default;

    // Asked before a notification is shown while the application is active;
    // false keeps it off the screen (the app shows the matter itself).
    virtual bool shouldPresentWhileActive(const NotificationContent& content) = 0;

    // A click on a notification this process posted, from the server that
    // showed it. Called on the main thread.
    virtual void didReceive(const NotificationResponse& response) = 0;

protected:
    NotificationCenterDelegate() = default;
    NotificationCenterDelegate(const NotificationCenterDelegate&) = default;
    NotificationCenterDelegate& operator=(const NotificationCenterDelegate&) = default;
};

} // namespace corvel
