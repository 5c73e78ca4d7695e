#include "platform/DesktopSettingsOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace corvel {

namespace {

void startIfInstalled(const QString& program, const QStringList& arguments) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        return;
    }
    QProcess::startDetached(program, arguments);
}

} // namespace

void DesktopSettingsOpener::openNotificationSettings() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY"))) {
        startIfInstalled(QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")});
    } else if (desktop.contains(QLatin1String("KDE"))) {
        startIfInstalled(QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")});
    }
}

void DesktopSettingsOpener::openSoundSettings() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY"))) {
        startIfInstalled(QStringLiteral("gnome-control-center"), {QStringLiteral("sound")});
    } else if (desktop.contains(QLatin1String("KDE"))) {
        startIfInstalled(QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")});
    }
}

void DesktopSettingsOpener::openNetworkSettings() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY"))) {
        startIfInstalled(QStringLiteral("gnome-control-center"), {QStringLiteral("network")});
    } else if (desktop.contains(QLatin1String("KDE"))) {
        startIfInstalled(QStringLiteral("systemsettings"), {QStringLiteral("kcm_networkmanagement")});
    }
}

} // namespace corvel
