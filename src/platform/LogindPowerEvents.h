#pragma once

#include "platform/PowerEvents.h"

#include <QDBusConnection>

namespace corvel {

// Sleep and wake as systemd-logind announces them: its manager's "PrepareForSleep" signal, true
// before the sleep and false after the wake. Only signals sent by the owner of "org.freedesktop.login1"
// count, so no other program on the bus can stop a recording by imitating them. No inhibitor lock is
// taken: the sleep is not delayed, so a stop begun at the signal may finish only after the wake.
class LogindPowerEvents final : public PowerEvents {
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

    // Listens on `bus`, the system bus in the app.
    explicit LogindPowerEvents(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~LogindPowerEvents() override;

    bool isListening() const { return listening_; }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    QDBusConnection bus_;
    bool listening_ = false;
};

} // namespace corvel
