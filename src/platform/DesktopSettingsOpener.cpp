/*
 * Starts the desktop's own settings program at a given page. Each public call goes through
 * installedTool(), which picks the program from the environment and checks that it is installed;
 * nothing is cached, so isAvailable() and a later open each look afresh.
 */
#include "platform/DesktopSettingsOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

namespace {

enum class Page { notifications, sound, network };

// A desktop's settings program and the argument that opens each page.
struct SettingsTool {
    QString program;
    QString notifications;
    QString sound;
    QString network;

    const QString& argument(Page page) const {
        switch (page) {
        case Page::notifications:
            return notifications;
        case Page::sound:
            return sound;
        // Leaves the switch for the return below it, so the function returns a value on every
        // path.
        case Page::network:
            break;
        }
        return network;
    }
};

// The settings tool of the current desktop, when we know the desktop and its tool is installed.
// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
std::optional<SettingsTool> installedTool() {
    // Upper case makes the match ignore case: "ubuntu:GNOME" becomes "UBUNTU:GNOME", which
    // contains "GNOME".
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    std::optional<SettingsTool> tool;
    // Tested before KDE, so a list naming both gets the GNOME tool.
    if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY"))) {
        tool = SettingsTool{QStringLiteral("gnome-control-center"), QStringLiteral("notifications"),
                            QStringLiteral("sound"), QStringLiteral("network")};
    } else if (desktop.contains(QLatin1String("KDE"))) {
        tool = SettingsTool{QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications"),
                            QStringLiteral("kcm_pulseaudio"), QStringLiteral("kcm_networkmanagement")};
    }
    if (tool && QStandardPaths::findExecutable(tool->program).isEmpty()) {
        tool.reset();
    }
    return tool;
}

void open(Page page) {
    if (const std::optional<SettingsTool> tool = installedTool()) {
        // Detached, so the settings window keeps running after this application quits.
        QProcess::startDetached(tool->program, {tool->argument(page)});
    }
}

} // namespace

bool DesktopSettingsOpener::isAvailable() {
    return installedTool().has_value();
}

void DesktopSettingsOpener::openNotificationSettings() {
    open(Page::notifications);
}

void DesktopSettingsOpener::openSoundSettings() {
    open(Page::sound);
}

void DesktopSettingsOpener::openNetworkSettings() {
    open(Page::network);
}

} // namespace corvel
