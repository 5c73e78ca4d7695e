#pragma once

#include <QObject>

namespace corvel {

// Tells when the computer is about to sleep and when it has woken. Main thread only.
class PowerEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // While true, a sleep waits (as long as the system allows) until it is false again, so work
    // begun at willSleep can finish first. Sources that cannot delay a sleep ignore it.
    virtual void setSleepDelayed(bool delayed) { (void)delayed; }

Q_SIGNALS:
    void willSleep();
    void didWake();
};

} // namespace corvel
