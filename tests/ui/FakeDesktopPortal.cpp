#include "FakeDesktopPortal.h"

#include "platform/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

namespace corvel::test {

FakeDesktopPortal::FakeDesktopPortal(uint scheme)
    : name_(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::Id128))
    , connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_))
    , scheme_(scheme) {
    connection_.registerVirtualObject(DesktopColorScheme::portalPath, this);
    registered_ = connection_.registerService(DesktopColorScheme::portalService);
}

FakeDesktopPortal::~FakeDesktopPortal() {
    connection_.unregisterService(DesktopColorScheme::portalService);
    connection_.unregisterObject(DesktopColorScheme::portalPath);
    QDBusConnection::disconnectFromBus(name_);
}

bool FakeDesktopPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.member() != QLatin1String("Read")) {
        return false;
    }
    // The older Read wraps the value twice.
    const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_)));
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
    return true;
}

void FakeDesktopPortal::change(uint scheme) {
    scheme_ = scheme;
    QDBusMessage signal =
        QDBusMessage::createSignal(DesktopColorScheme::portalPath, DesktopColorScheme::settingsInterface,
                                   QStringLiteral("SettingChanged"));
    signal << DesktopColorScheme::appearanceNamespace << DesktopColorScheme::colorSchemeKey
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
    connection_.send(signal);
}

} // namespace corvel::test
