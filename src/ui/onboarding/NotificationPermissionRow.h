#pragma once

#include "ui/onboarding/OnboardingPermissionRow.h"

#include <functional>

namespace corvel {

class SystemNotificationController;
class UserDefaults;

// The notifications row of the welcome flow's permissions step, following the controller's state:
// granted once notifications are authorised. Refused, the button opens the desktop's notification
// settings where a settings tool is known; otherwise (and before anything was decided) it asks the
// bus to start the notification server and looks again. Once the bus found none to start, the row
// shows "Blocked" in place of the button; the app coming to the front looks again. Main thread.
class NotificationPermissionRow : public OnboardingPermissionRow {
    Q_OBJECT

public:
    // Whether the desktop's settings tool can be opened; read at each press and redraw.
    using SettingsAvailability = std::function<bool()>;

    // `controller` and `defaults` are not owned and outlive this row.
    NotificationPermissionRow(SystemNotificationController& controller, const UserDefaults& defaults,
                              SettingsAvailability settingsAvailable, QWidget* parent = nullptr);

    // True when the button opens the desktop's settings rather than asking again.
    bool opensSettings() const;
    // The last request was refused and no settings can be opened: the row shows the refusal.
    bool isRefused() const;

private:
    void press();
    void refresh();

    SystemNotificationController& controller_;
    const UserDefaults& defaults_;
    SettingsAvailability settingsAvailable_;
};

} // namespace corvel
