/*
 * Finds a display name for the computer in two steps: `lookup` awaits a D-Bus property read and
 * uses the kernel's host name when that yields an empty string. A missing bus, an error reply and
 * an unset name are not told apart.
 */
#include "api/DeviceHostName.h"

#include <QCoroDBusPendingCall>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSysInfo>

namespace corvel {

QCoro::Task<QString> DeviceHostName::prettyHostName() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        co_return QString();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
    // The wait is limited to 2000 ms; a service that hangs then ends in an error reply, handled
    // below.
    const QDBusMessage reply = co_await qCoro(bus.asyncCall(call, 2000)).waitForFinished();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return QString();
    }
    // `Get` wraps the property in a variant, hence the double unwrapping. Trimming makes a name of
    // blanks count as empty.
    co_return reply.arguments().constFirst().value<QDBusVariant>().variant().toString().trimmed();
}

QCoro::Task<QString> DeviceHostName::lookup() {
    const QString pretty = co_await prettyHostName();
    if (!pretty.isEmpty()) {
        co_return pretty;
    }
    co_return QSysInfo::machineHostName().trimmed();
}

} // namespace corvel
