/*
 * Relays logind's sleep signal as willSleep and didWake, and keeps the delay lock in step with
 * what setSleepDelayed last asked for. The lock is fetched by an asynchronous call, so the wish,
 * the pending call and the descriptor are tracked apart, and the reply handler looks at the wish
 * again before it keeps what arrived.
 */
#include "platform/LogindPowerEvents.h"

#include "foundation/AppLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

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

void LogindPowerEvents::setSleepDelayed(bool delayed) {
    wantsDelay_ = delayed;
    if (!delayed) {
        inhibitor_ = QDBusUnixFileDescriptor();
        return;
    }
    // A held lock or a call under way makes a repeated true do nothing. True, false, true before
    // the reply sends one Inhibit call, and its descriptor is kept because wantsDelay_ is true
    // again when it arrives.
    if (!inhibitor_.isValid() && !inhibitPending_ && bus_.isConnected()) {
        requestInhibitor();
    }
}

void LogindPowerEvents::requestInhibitor() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Corvel")
         << QStringLiteral("Closing the recording file before sleep") << QStringLiteral("delay");
    inhibitPending_ = true;
    // The watcher is a child of this object, so no reply handler can run after destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        inhibitPending_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            AppLogger::lifecycle().notice(
                LogLine(u"power.inhibit_failed").field(u"error", reply.error().message()));
            return;
        }
        // A release asked for while the call was on its way drops the lock at once.
        if (wantsDelay_) {
            inhibitor_ = reply.value();
        }
    });
}

void LogindPowerEvents::prepareForSleep(bool start) {
    if (start) {
        Q_EMIT willSleep();
    } else {
        Q_EMIT didWake();
    }
}

} // namespace corvel
