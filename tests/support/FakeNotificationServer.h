#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvel::test {

// A desktop notification server (org.freedesktop.Notifications) on a bus connection of its own, as a
// desktop would run it. It records what it was asked and sends the signals a server sends. Each
// instance needs a connection name unique in the process.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    struct NotifyCall {
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint assignedId = 0;
    };

    // On the session bus.
    explicit FakeNotificationServer(const QString& connectionName);
    // On the bus at `busAddress` (a PrivateSessionBus's, say).
    FakeNotificationServer(const QString& connectionName, const QString& busAddress);
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;
    ~FakeNotificationServer() override;

    // Takes the server name on the bus; false when another owner holds it.
    bool start();
    // Gives the name up and leaves the bus.
    void stop();
    // The unique bus name of this server's connection.
    QString uniqueName() const { return connection_.baseService(); }
    // False once stopped or once the bus went away.
    bool isConnected() const { return connection_.isConnected(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    void emitActionInvoked(uint id, const QString& key) { emitActionInvokedFrom(connection_, id, key); }
    // Reason 2: dismissed by the user.
    void emitNotificationClosed(uint id, uint reason = 2) {
        emitNotificationClosedFrom(connection_, id, reason);
    }

    // The same signals from any other connection on the bus. Both return once the bus has the signal.
    static void emitActionInvokedFrom(QDBusConnection connection, uint id, const QString& key);
    static void emitNotificationClosedFrom(QDBusConnection connection, uint id, uint reason = 2);

    QList<NotifyCall> notifyCalls;
    QList<uint> closedIds;

private:
    QString connectionName_;
    QDBusConnection connection_;
    uint nextId_ = 1;
};

} // namespace corvel::test
