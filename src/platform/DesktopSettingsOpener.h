#pragma once

namespace corvel {

// Opens a page of the desktop's own settings tool when the desktop is one we
// know; elsewhere it does nothing.
class DesktopSettingsOpener {
public:
    static void openNotificationSettings();
    static void openSoundSettings();
    static void openNetworkSettings();
};

} // namespace corvel
