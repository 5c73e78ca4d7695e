/*
 * Turns the desktop's animation switch into a reduce-motion flag. The reply to refresh() and the
 * SettingChanged signal both end in apply(), which unwraps the value, inverts it and emits only
 * when the flag changes. Service, path and interface names are shared with DesktopColorScheme, so
 * both classes listen to the same portal signal and each picks out its own key.
 */
#include "platform/DesktopReduceMotion.h"

#include "platform/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>

#include <QCoroDBusPendingCall>

namespace corvel {

namespace {

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
QVariant unwrapped(QVariant value) {
    // Stops at the first value that is not a variant: true inside two layers comes out after two
    // passes.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

DesktopReduceMotion::DesktopReduceMotion(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection)) {
    connection_.connect(DesktopColorScheme::portalService, DesktopColorScheme::portalPath,
                        DesktopColorScheme::settingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QDBusMessage)));
}

DesktopReduceMotion::~DesktopReduceMotion() {
    connection_.disconnect(DesktopColorScheme::portalService, DesktopColorScheme::portalPath,
                           DesktopColorScheme::settingsInterface, QStringLiteral("SettingChanged"), this,
                           SLOT(onSettingChanged(QDBusMessage)));
}

QCoro::Task<void> DesktopReduceMotion::refresh() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(DesktopColorScheme::portalService, DesktopColorScheme::portalPath,
                                       DesktopColorScheme::settingsInterface, QStringLiteral("Read"));
    call << interfaceNamespace << enableAnimationsKey;
    QPointer<DesktopReduceMotion> self(this);
    const QDBusMessage reply = co_await connection_.asyncCall(call);
    // An error reply, such as when no portal runs, keeps the last known flag. The guard comes
    // first because the object may have gone during the wait.
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return;
    }
    self->apply(reply.arguments().constFirst());
}

void DesktopReduceMotion::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The size test must come first, since at(0) and at(1) need those arguments to exist.
    if (arguments.size() != 3 || arguments.at(0).toString() != interfaceNamespace ||
        arguments.at(1).toString() != enableAnimationsKey) {
        return;
    }
    apply(arguments.at(2));
}

void DesktopReduceMotion::apply(const QVariant& enableAnimations) {
    const QVariant value = unwrapped(enableAnimations);
    // Anything but a boolean leaves motion as it is.
    if (value.metaType().id() != QMetaType::Bool) {
        return;
    }
    // The setting says whether animations are on, so false here means reduceMotion_ becomes true.
    const bool reduce = !value.toBool();
    if (reduce == reduceMotion_) {
        return;
    }
    reduceMotion_ = reduce;
    Q_EMIT reduceMotionChanged(reduceMotion_);
}

} // namespace corvel
