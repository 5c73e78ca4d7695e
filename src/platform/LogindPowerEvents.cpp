#include "platform/LogindPowerEvents.h"

namespace corvel {

LogindPowerEvents::LogindPowerEvents(QDBusConnection bus, QObject* parent)
    : PowerEvents(parent)
    , bus_(std::move(bus)) {
    listening_ =
        bus_.isConnected() && bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"),
                                           this, SLOT(prepareForSleep(bool)));
}

LogindPowerEvents::~LogindPowerEvents() {
    if (listening_) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
    }
}

void LogindPowerEvents::prepareForSleep(bool start) {
    if (start) {
        Q_EMIT willSleep();
    } else {
        Q_EMIT didWake();
    }
}

} // namespace corvel
