#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QList>
#include <QRect>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

namespace corvel::bench {

// A program's user interface as a screen reader reaches it: the desktop's accessibility bus (found
// through org.a11y.Bus on the session bus), the accessible objects a program exports there, their
// actions, and pointer clicks through the accessibility registry (which makes them on the X server).
// Every call is answered by the program's main thread: a benchmark asks only outside what it measures.
class AccessibilityBus {
public:
    // One accessible object: the bus name of its program and its object path.
    struct Node {
        QString service;
        QString path;
    };

    static constexpr int kCallTimeoutMs = 10000;
    static constexpr quint32 kStateEnabled = 8;
    static constexpr quint32 kStateShowing = 25;

    // Waits up to `timeoutMs` for the session bus to name the accessibility bus, and connects to it.
    explicit AccessibilityBus(int timeoutMs)
        : connection_(QStringLiteral("none")) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const QDBusMessage reply = QDBusConnection::sessionBus().call(
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                               QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                QDBus::Block, kCallTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const QString name =
                    QStringLiteral("accessibility-") + QUuid::createUuid().toString(QUuid::Id128);
                connection_ = QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), name);
                return;
            }
            QThread::msleep(100);
        }
    }
    ~AccessibilityBus() { QDBusConnection::disconnectFromBus(connection_.name()); }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isConnected() const { return connection_.isConnected(); }

    // The root of the program whose process is `processID`, once it is on the bus.
    std::optional<Node> application(qint64 processID) const {
        const QDBusMessage names =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"), {});
        if (names.arguments().isEmpty()) {
            return std::nullopt;
        }
        for (const QString& name : names.arguments().constFirst().toStringList()) {
            if (!name.startsWith(QLatin1Char(':'))) {
                continue;
            }
            const QDBusMessage owner = call(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {name});
            if (!owner.arguments().isEmpty() && owner.arguments().constFirst().toLongLong() == processID) {
                return Node{name, QStringLiteral("/org/a11y/atspi/accessible/root")};
            }
        }
        return std::nullopt;
    }

    QList<Node> children(const Node& node) const {
        const QDBusMessage reply = accessible(node, QStringLiteral("GetChildren"), {});
        QList<Node> nodes;
        if (reply.arguments().isEmpty()) {
            return nodes;
        }
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            Node child;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> child.service >> path;
            argument.endStructure();
            child.path = path.path();
            nodes.append(std::move(child));
        }
        argument.endArray();
        return nodes;
    }

    QString name(const Node& node) const {
        const QDBusMessage reply = call(
            node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        return reply.arguments().isEmpty()
                   ? QString()
                   : reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    // "push button", "list item", ...
    QString role(const Node& node) const {
        const QDBusMessage reply = accessible(node, QStringLiteral("GetRoleName"), {});
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }

    bool hasState(const Node& node, quint32 state) const {
        const QDBusMessage reply = accessible(node, QStringLiteral("GetState"), {});
        if (reply.arguments().isEmpty()) {
            return false;
        }
        QList<quint32> words;
        reply.arguments().constFirst().value<QDBusArgument>() >> words;
        const auto word = static_cast<qsizetype>(state / 32);
        return word < words.size() && (words.at(word) & (1U << (state % 32))) != 0;
    }

    // The first showing node under `root`, depth first, for which `matches(role, name)` holds.
    std::optional<Node> find(const Node& root,
                             const std::function<bool(const QString& role, const QString& name)>& matches,
                             int depth = 60) const {
        for (const Node& child : children(root)) {
            if (!hasState(child, kStateShowing)) {
                continue;
            }
            if (matches(role(child), name(child))) {
                return child;
            }
            if (depth > 0) {
                if (std::optional<Node> found = find(child, matches, depth - 1)) {
                    return found;
                }
            }
        }
        return std::nullopt;
    }

    // Runs the node's first action (a button's "Press").
    bool press(const Node& node) const {
        const QDBusMessage reply = call(node.service, node.path, QStringLiteral("org.a11y.atspi.Action"),
                                        QStringLiteral("DoAction"), {0});
        return !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
    }

    // Where the node is on the screen.
    std::optional<QRect> extents(const Node& node) const {
        const QDBusMessage reply = call(node.service, node.path, QStringLiteral("org.a11y.atspi.Component"),
                                        QStringLiteral("GetExtents"), {quint32(0)});
        if (reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        return QRect(x, y, width, height);
    }

    // A click of the first pointer button at the middle of the node, as the user makes it.
    bool click(const Node& node) const {
        const std::optional<QRect> area = extents(node);
        if (!area || area->isEmpty()) {
            return false;
        }
        const QDBusMessage reply =
            call(QStringLiteral("org.a11y.atspi.Registry"),
                 QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
                 QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("GenerateMouseEvent"),
                 {area->center().x(), area->center().y(), QStringLiteral("b1c")});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments) const {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = connection_.call(message, QDBus::Block, kCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage ? reply : QDBusMessage();
    }
    QDBusMessage accessible(const Node& node, const QString& method, const QVariantList& arguments) const {
        return call(node.service, node.path, QStringLiteral("org.a11y.atspi.Accessible"), method, arguments);
    }

    QDBusConnection connection_;
};

} // namespace corvel::bench
