#pragma once

#include <QDBusConnection>
#include <QObject>

#include <QCoroTask>

class QDBusMessage;

namespace corvel {

// Whether the user asked the desktop to reduce motion: the inverse of the desktop portal's
// "enable-animations" setting (namespace "org.gnome.desktop.interface"), followed through the portal's
// change signal. Without a portal, or without that setting, motion is not reduced.
class DesktopReduceMotion : public QObject {
    Q_OBJECT

public:
    static inline const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString enableAnimationsKey = QStringLiteral("enable-animations");

    explicit DesktopReduceMotion(QDBusConnection connection, QObject* parent = nullptr);
    ~DesktopReduceMotion() override;

    DesktopReduceMotion(const DesktopReduceMotion&) = delete;
    DesktopReduceMotion& operator=(const DesktopReduceMotion&) = delete;

    bool reduceMotion() const { return reduceMotion_; }

    // Reads the current setting once; the change signal keeps it current afterwards.
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void reduceMotionChanged(bool reduceMotion);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage& message);

private:
    void apply(const QVariant& enableAnimations);

    QDBusConnection connection_;
    bool reduceMotion_ = false;
};

} // namespace corvel
