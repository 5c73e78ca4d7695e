#pragma once

#include <QDBusConnection>
#include <QObject>

#include <QCoroTask>

class QDBusMessage;

namespace corvel {

// The desktop's light or dark preference, from the XDG desktop portal's "color-scheme" setting
// (namespace "org.freedesktop.appearance"), followed through the portal's change signal. Without a
// portal, or with "no preference", the desktop counts as light.
class DesktopColorScheme : public QObject {
    Q_OBJECT

public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorSchemeKey = QStringLiteral("color-scheme");

    explicit DesktopColorScheme(QDBusConnection connection, QObject* parent = nullptr);
    ~DesktopColorScheme() override;

    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    bool prefersDark() const { return prefersDark_; }

    // Reads the current setting once; the change signal keeps it current afterwards.
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void prefersDarkChanged(bool prefersDark);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage& message);

private:
    void setPrefersDark(bool prefersDark);

    QDBusConnection connection_;
    bool prefersDark_ = false;
};

} // namespace corvel
