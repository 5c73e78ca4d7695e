#pragma once

#include <QObject>

namespace corvel {

// Tells when the computer is about to sleep and when it has woken. Main thread only.
class PowerEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void willSleep();
    void didWake();
};

} // namespace corvel
