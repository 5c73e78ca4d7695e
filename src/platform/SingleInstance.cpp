/*
 * Claims a session-bus name for this process, or hands its URLs to the process that already holds
 * it. claim() exports the application object, requests the name and settles role_; a process that
 * turns out secondary can then use forward(), which calls Activate or Open on the owner. In the
 * owning process object_ announces such calls through signals, which the constructor passes on as
 * this class's own. exported_ and role_ record what was obtained, so the destructor gives back
 * just that.
 */
#include "platform/SingleInstance.h"

#include "foundation/AppLogger.h"
#include "platform/FreedesktopApplicationObject.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <QCoroDBusPendingCall>

namespace corvel {

namespace {

// With this flag the bus refuses a taken name at once, instead of queueing this process and making
// it the owner at some later moment.
constexpr uint kDoNotQueue = 0x4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

QString roleText(SingleInstance::Role role) {
    switch (role) {
    case SingleInstance::Role::primary:
        return QStringLiteral("primary");
    case SingleInstance::Role::secondary:
        return QStringLiteral("secondary");
    case SingleInstance::Role::unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

} // namespace

SingleInstance::SingleInstance(QString applicationID, QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , applicationID_(std::move(applicationID))
    , connection_(std::move(connection))
    , object_(new FreedesktopApplicationObject(this)) {
    connect(object_, &FreedesktopApplicationObject::activationTokenReceived, this,
            &SingleInstance::activationTokenReceived);
    connect(object_, &FreedesktopApplicationObject::activationRequested, this,
            &SingleInstance::activationRequested);
    connect(object_, &FreedesktopApplicationObject::urlsReceived, this, &SingleInstance::urlsReceived);
}

SingleInstance::~SingleInstance() {
    // Withdrawing is harmless when nothing is exported. The name is released only by a process
    // that owns it.
    withdrawObject();
    if (role_ == Role::primary && connection_.isConnected())
        connection_.unregisterService(applicationID_);
}

// Maps the id character by character, so "com.corvel.app-dev" gives "/com/corvel/app_dev". The
// owner and a later launch each derive the path here: a change to the rule would keep a new launch
// from reaching an owner still running with the old one.
QString SingleInstance::objectPath(const QString& applicationID) {
    QString path = QStringLiteral("/");
    for (const QChar c : applicationID) {
        if (c == QLatin1Char('.'))
            path += QLatin1Char('/');
        else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                 (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
            path += c;
        else
            path += QLatin1Char('_');
    }
    return path;
}

// A repeated claim keeps the registration it already has. Only slots marked scriptable become
// callable over the bus.
bool SingleInstance::exportObject() {
    if (!exported_)
        exported_ = connection_.registerObject(objectPath(applicationID_),
                                               FreedesktopApplicationObject::interfaceName, object_,
                                               QDBusConnection::ExportScriptableSlots);
    return exported_;
}

void SingleInstance::withdrawObject() {
    if (exported_ && connection_.isConnected())
        connection_.unregisterObject(objectPath(applicationID_));
    // Cleared even when the connection is gone, so that a later claim exports the object afresh.
    exported_ = false;
}

QCoro::Task<SingleInstance::Role> SingleInstance::claim() {
    if (!connection_.isConnected()) {
        role_ = Role::unavailable;
    } else if (!exportObject()) {
        // The path is taken in our own connection: treat the bus as unusable rather than guess.
        role_ = Role::unavailable;
    } else {
        // Exported before the name is requested, so a forward that arrives the moment we own the name
        // already finds the interface.
        auto request = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
        request << applicationID_ << kDoNotQueue;
        // The coroutine suspends here and touches members afterwards, so this object must outlive
        // the pending call.
        const QDBusMessage reply = co_await connection_.asyncCall(request);
        // Without a usable answer no owner is known to forward to, hence unavailable and not
        // secondary.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            role_ = Role::unavailable;
            AppLogger::lifecycle().error(
                LogLine(u"single_instance.claim_failed").field(u"error", reply.errorName()));
        } else {
            const uint code = reply.arguments().constFirst().toUInt();
            // A second claim by the owner is answered with 4 and stays primary. A name held by
            // another process is answered with 3, which gives secondary.
            role_ = (code == kPrimaryOwner || code == kAlreadyOwner) ? Role::primary : Role::secondary;
        }
        // Only the owner of the name should answer at this path.
        if (role_ != Role::primary)
            withdrawObject();
    }
    AppLogger::lifecycle().info(LogLine(u"single_instance.claimed").field(u"role", roleText(role_)));
    const Role role = role_; // g++ 12 would move from a member named in co_return
    co_return role;
}

// The parameters are taken by value because they must survive the suspension: urls is read again
// for the log after the reply.
QCoro::Task<bool> SingleInstance::forward(QList<QUrl> urls, QString activationToken) {
    if (!connection_.isConnected())
        co_return false;
    const QString path = objectPath(applicationID_);
    QVariantMap platformData;
    if (!activationToken.isEmpty()) {
        platformData.insert(FreedesktopApplicationObject::activationTokenKey, activationToken);
    }
    QDBusMessage call;
    if (urls.isEmpty()) {
        call = QDBusMessage::createMethodCall(
            applicationID_, path, FreedesktopApplicationObject::interfaceName, QStringLiteral("Activate"));
        call << platformData;
    } else {
        QStringList uris;
        uris.reserve(urls.size());
        // Full encoding keeps each entry a valid URI: a space travels as %20.
        for (const QUrl& url : urls)
            uris.append(url.toString(QUrl::FullyEncoded));
        call = QDBusMessage::createMethodCall(
            applicationID_, path, FreedesktopApplicationObject::interfaceName, QStringLiteral("Open"));
        call << uris << platformData;
    }
    const QDBusMessage reply = co_await connection_.asyncCall(call);
    // Only an error-free reply counts. An error, for instance because the owner has gone
    // meanwhile, yields false and the caller still has its URLs to deal with.
    const bool accepted = reply.type() == QDBusMessage::ReplyMessage;
    if (accepted)
        AppLogger::lifecycle().info(
            LogLine(u"single_instance.forwarded").field(u"urls", static_cast<qint64>(urls.size())));
    else
        AppLogger::lifecycle().error(
            LogLine(u"single_instance.forward_failed").field(u"error", reply.errorName()));
    co_return accepted;
}

} // namespace corvel
