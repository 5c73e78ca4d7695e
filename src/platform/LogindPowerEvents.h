#pragma once

#include "platform/PowerEvents.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace corvel {

// Sleep and wake as systemd-logind announces them: its manager's "PrepareForSleep" signal, true
// before the sleep and false after the wake. Only signals sent by the owner of "org.freedesktop.login1"
// count, so no other program on the bus can stop a recording by imitating them. While a sleep is to
// be delayed, a "delay" inhibitor lock on sleep is held (the file descriptor logind hands out):
// logind then waits for its release, up to its own maximum delay, before the machine sleeps.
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
    // The inhibitor lock is held now.
    bool holdsSleepDelay() const { return inhibitor_.isValid(); }

    void setSleepDelayed(bool delayed) override;

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    void requestInhibitor();

    QDBusConnection bus_;
    bool listening_ = false;
    bool wantsDelay_ = false;
    bool inhibitPending_ = false;
    // Closing our copy of the descriptor releases the lock.
    QDBusUnixFileDescriptor inhibitor_;
};

} // namespace corvel
