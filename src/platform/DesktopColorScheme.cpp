/*
 * Keeps one light-or-dark flag in step with the desktop portal over D-Bus. Values arrive by two
 * paths, the reply to refresh() and the SettingChanged signal; both pass through isDarkScheme()
 * into setPrefersDark(), which emits only on a change. The constructor only subscribes, so the
 * flag stays false until refresh() gets an answer or a signal comes.
 */
#include "platform/DesktopColorScheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>

#include <QCoroDBusPendingCall>

namespace corvel {

namespace {

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
QVariant unwrapped(QVariant value) {
    // Each pass strips one variant layer: a value inside two variants takes two passes, a bare one
    // none. The limit bounds the loop.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// 1 means "prefer dark"; 0 (no preference) and 2 (prefer light) are light.
bool isDarkScheme(const QVariant& value) {
    bool ok = false;
    // A value that does not convert to a number clears ok and counts as light.
    const uint scheme = unwrapped(value).toUInt(&ok);
    return ok && scheme == 1;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection)) {
    connection_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QDBusMessage)));
}

DesktopColorScheme::~DesktopColorScheme() {
    connection_.disconnect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                           this, SLOT(onSettingChanged(QDBusMessage)));
}

QCoro::Task<void> DesktopColorScheme::refresh() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // This object may be deleted during the wait, so the guard is checked before any member is
    // touched.
    QPointer<DesktopColorScheme> self(this);
    const QDBusMessage reply = co_await connection_.asyncCall(call);
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return;
    }
    self->setPrefersDark(isDarkScheme(reply.arguments().constFirst()));
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The signal reports other settings too; only ours, with namespace, key and value, passes.
    if (arguments.size() != 3 || arguments.at(0).toString() != appearanceNamespace ||
        arguments.at(1).toString() != colorSchemeKey) {
        return;
    }
    setPrefersDark(isDarkScheme(arguments.at(2)));
}

void DesktopColorScheme::setPrefersDark(bool prefersDark) {
    if (prefersDark == prefersDark_) {
        return;
    }
    prefersDark_ = prefersDark;
    Q_EMIT prefersDarkChanged(prefersDark_);
}

} // namespace corvel
