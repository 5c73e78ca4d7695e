/*
 * Plays a desktop notification server on a D-Bus connection: it records the calls it gets, answers
 * them and sends the signals a test asks for. After start(), calls arrive in handleMessage, which
 * keeps them in notifyCalls or closedIds and replies on the connection they came by. The emit
 * functions take a connection as a parameter, so a signal can also be sent from one that is not
 * the server's own.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace corvel::test {
namespace {

void sendSignal(QDBusConnection& connection, QDBusMessage signal) {
    connection.send(signal);
    // A round trip to the bus makes sure the signal left before the caller goes on.
    connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

} // namespace

FakeNotificationServer::FakeNotificationServer(const QString& connectionName)
    : connectionName_(connectionName)
    , connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}

FakeNotificationServer::FakeNotificationServer(const QString& connectionName, const QString& busAddress)
    : connectionName_(connectionName)
    , connection_(QDBusConnection::connectToBus(busAddress, connectionName)) {}

FakeNotificationServer::~FakeNotificationServer() {
    stop();
}

bool FakeNotificationServer::start() {
    // The object is registered before the name is claimed, so a client that sees the name finds
    // the object behind it. If the first step fails, the name is not claimed.
    return connection_.registerVirtualObject(objectPath, this) && connection_.registerService(serviceName);
}

void FakeNotificationServer::stop() {
    if (connection_.isConnected()) {
        // The name goes before the object, the reverse of start(), so the name is not left without
        // an object.
        connection_.unregisterService(serviceName);
        connection_.unregisterObject(objectPath);
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

QString FakeNotificationServer::introspect(const QString&) const {
    return {};
}

// Calls are told apart by member name alone. Returning false tells Qt that the message was not
// handled.
bool FakeNotificationServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    if (member == QLatin1String("Notify")) {
        const QVariantList args = message.arguments();
        NotifyCall call;
        // The positions follow Notify's argument order, in which the application name, icon and
        // timeout are not read here. The call must carry at least seven arguments.
        call.replacesId = args.at(1).toUInt();
        call.summary = args.at(3).toString();
        call.body = args.at(4).toString();
        call.actions = args.at(5).toStringList();
        // Hints arrive as a still-marshalled D-Bus argument, which qdbus_cast unpacks into a map.
        call.hints = qdbus_cast<QVariantMap>(args.at(6));
        // A nonzero replacesId is kept as the id, so replacing 7 answers 7 and leaves nextId_
        // alone; zero takes the next new id.
        call.assignedId = call.replacesId != 0 ? call.replacesId : nextId_++;
        // The call is recorded before the reply is sent, so a client that has its answer can count
        // on finding the call here.
        notifyCalls.append(call);
        connection.send(message.createReply(QVariant::fromValue(call.assignedId)));
        return true;
    }
    if (member == QLatin1String("CloseNotification")) {
        closedIds.append(message.arguments().constFirst().toUInt());
        connection.send(message.createReply());
        return true;
    }
    if (member == QLatin1String("GetCapabilities")) {
        connection.send(message.createReply(
            QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}));
        return true;
    }
    return false;
}

void FakeNotificationServer::emitActionInvokedFrom(QDBusConnection connection, uint id, const QString& key) {
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("ActionInvoked"));
    signal << id << key;
    sendSignal(connection, signal);
}

// The reason is passed on as given, without a check of its range.
void FakeNotificationServer::emitNotificationClosedFrom(QDBusConnection connection, uint id, uint reason) {
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    sendSignal(connection, signal);
}

} // namespace corvel::test
