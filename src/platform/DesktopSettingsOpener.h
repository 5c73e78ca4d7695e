#pragma once

namespace corvel {

// Opens a page of the desktop's own settings tool when the desktop is one we
// know and its tool is installed; elsewhere it does nothing, and
// `isAvailable()` tells the views to hide the buttons that would open one.
class DesktopSettingsOpener {
public:
    // Read at each call: the desktop (XDG_CURRENT_DESKTOP) and the tool on PATH.
    static bool isAvailable();

    static void openNotificationSettings();
    static void openSoundSettings();
    static void openNetworkSettings();
};

} // namespace corvel
