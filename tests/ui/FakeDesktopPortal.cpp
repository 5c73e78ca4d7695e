/*
 * Answers a settings `Read` over the session bus from two stored values, and broadcasts
 * `SettingChanged` when a test changes one. Both setters store the value before they send the
 * signal, so a client that reads again on hearing it gets the new value.
 */
#include "FakeDesktopPortal.h"

#include "platform/DesktopColorScheme.h"
#include "platform/DesktopReduceMotion.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

namespace corvel::test {

// The random part of the name gives each instance a connection of its own, since `connectToBus`
// returns the existing connection when a name is reused.
FakeDesktopPortal::FakeDesktopPortal(uint scheme)
    : name_(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::Id128))
    , connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_))
    , scheme_(scheme) {
    // The object goes up before the service name, so a client that sees the name appear finds the
    // object there.
    connection_.registerVirtualObject(DesktopColorScheme::portalPath, this);
    // False when another process already owns the name; tests can ask `registered()`.
    registered_ = connection_.registerService(DesktopColorScheme::portalService);
}

FakeDesktopPortal::~FakeDesktopPortal() {
    connection_.unregisterService(DesktopColorScheme::portalService);
    connection_.unregisterObject(DesktopColorScheme::portalPath);
    QDBusConnection::disconnectFromBus(name_);
}

bool FakeDesktopPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // False leaves the call unhandled, and Qt D-Bus answers it with an error.
    if (message.member() != QLatin1String("Read")) {
        return false;
    }
    const QVariantList arguments = message.arguments();
    const bool asksAnimations = arguments.size() == 2 &&
                                arguments.at(0).toString() == DesktopReduceMotion::interfaceNamespace &&
                                arguments.at(1).toString() == DesktopReduceMotion::enableAnimationsKey;
    if (asksAnimations && !enableAnimations_) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                 QStringLiteral("Requested setting not found")));
        return true;
    }
    // The optional holds a value whenever animations were asked for, because the unset case has
    // returned above.
    const QVariant value =
        asksAnimations ? QVariant::fromValue(*enableAnimations_) : QVariant::fromValue(scheme_);
    // The older Read wraps the value twice.
    const QVariant inner = QVariant::fromValue(QDBusVariant(value));
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
    return true;
}

void FakeDesktopPortal::change(uint scheme) {
    scheme_ = scheme;
    QDBusMessage signal =
        QDBusMessage::createSignal(DesktopColorScheme::portalPath, DesktopColorScheme::settingsInterface,
                                   QStringLiteral("SettingChanged"));
    // The value travels as a D-Bus variant, wrapped once here and not twice as in the `Read`
    // reply.
    signal << DesktopColorScheme::appearanceNamespace << DesktopColorScheme::colorSchemeKey
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
    connection_.send(signal);
}

void FakeDesktopPortal::setEnableAnimations(bool enabled) {
    enableAnimations_ = enabled;
    QDBusMessage signal =
        QDBusMessage::createSignal(DesktopColorScheme::portalPath, DesktopColorScheme::settingsInterface,
                                   QStringLiteral("SettingChanged"));
    signal << DesktopReduceMotion::interfaceNamespace << DesktopReduceMotion::enableAnimationsKey
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(enabled)));
    connection_.send(signal);
}

} // namespace corvel::test
