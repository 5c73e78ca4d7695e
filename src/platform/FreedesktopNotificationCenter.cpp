/*
 * Posts, replaces and withdraws desktop notifications over D-Bus and passes the user's clicks to a
 * delegate. Two maps tie the caller's identifiers to the server's numeric ids, and they hold only
 * for the server whose bus name is in currentOwner_; when that name changes, forgetAll() empties
 * them together with the capability cache. add() fills the maps from the Notify reply, remove()
 * and the NotificationClosed signal take entries out, and ActionInvoked looks them up. Coroutines
 * that touch members after a wait check a QPointer first.
 */
#include "platform/FreedesktopNotificationCenter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#include <QCoroDBusPendingCall>

#include <utility>

namespace corvel {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString busInterface = QStringLiteral("org.freedesktop.DBus");

// Without a QGuiApplication the process counts as inactive, so add() posts without asking the
// delegate.
bool defaultApplicationActive() {
    return qGuiApp != nullptr && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QDBusMessage busCall(const QString& method, const QString& argument) {
    QDBusMessage message = QDBusMessage::createMethodCall(busService, busPath, busInterface, method);
    message << argument;
    return message;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection connection,
                                                             QString applicationName, QString desktopEntry,
                                                             QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection))
    , applicationName_(std::move(applicationName))
    , desktopEntry_(std::move(desktopEntry))
    , isApplicationActive_(defaultApplicationActive) {
    // Any sender may emit these signals; the slots check who sent them.
    connection_.connect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(QDBusMessage)));
    connection_.connect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(QDBusMessage)));
    // Reports a server that starts, stops or is replaced, so that ids from the old one are dropped
    // even when no call is under way.
    auto* watcher =
        new QDBusServiceWatcher(serviceName, connection_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotificationCenter::onOwnerChanged);
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() {
    // The arguments must match those given to connect(), or the subscription would not be found.
    connection_.disconnect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                           SLOT(onActionInvoked(QDBusMessage)));
    connection_.disconnect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                           SLOT(onNotificationClosed(QDBusMessage)));
}

// Null is allowed: add() then posts without asking, and invoked actions are dropped.
void FreedesktopNotificationCenter::setDelegate(NotificationCenterDelegate* delegate) {
    delegate_ = delegate;
}

// Replaces the whole set. actionList() reads it at each add(), so notifications already posted
// keep the buttons they were sent with.
void FreedesktopNotificationCenter::setCategories(const QList<NotificationCategory>& categories) {
    categories_.clear();
    for (const NotificationCategory& category : categories) {
        categories_.insert(category.identifier, category);
    }
}

// An empty provider brings the default back, so the member can always be called; add() calls it
// without a check.
void FreedesktopNotificationCenter::setApplicationActiveProvider(std::function<bool()> provider) {
    isApplicationActive_ = provider ? std::move(provider) : std::function<bool()>(defaultApplicationActive);
}

// Authorized here means that a notification server runs or can be started by the bus; no user
// permission is asked for.
QCoro::Task<NotificationAuthorization> FreedesktopNotificationCenter::authorizationStatus() {
    QPointer<FreedesktopNotificationCenter> self(this);
    // A local copy, because the second call below may be made after this object is gone.
    const QDBusConnection connection = connection_;
    const QDBusMessage ownerReply =
        co_await connection.asyncCall(busCall(QStringLiteral("GetNameOwner"), serviceName));
    const QString owner = ownerReply.type() == QDBusMessage::ReplyMessage && !ownerReply.arguments().isEmpty()
                              ? ownerReply.arguments().constFirst().toString()
                              : QString();
    if (!owner.isEmpty()) {
        if (self) {
            // Taking the name over lets capabilities() cache its answer for this server.
            self->adoptOwner(owner);
        }
        co_return NotificationAuthorization::authorized;
    }
    // No server runs, but the bus starts one on the first notification sent when one is installed.
    const QDBusMessage activatable = co_await connection.asyncCall(QDBusMessage::createMethodCall(
        busService, busPath, busInterface, QStringLiteral("ListActivatableNames")));
    if (activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
        activatable.arguments().constFirst().toStringList().contains(serviceName)) {
        co_return NotificationAuthorization::authorized;
    }
    co_return NotificationAuthorization::denied;
}

QCoro::Task<bool> FreedesktopNotificationCenter::startServer() {
    const QDBusConnection connection = connection_;
    QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, busInterface,
                                                       QStringLiteral("StartServiceByName"));
    // The flags must be unsigned: the bus method takes a string and a uint32, and a plain 0 would
    // be sent as a signed integer.
    call << serviceName << 0U;
    // The bus answers once the started server owns the name, or with the reason it could not.
    const QDBusMessage reply = co_await connection.asyncCall(call);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        co_return true;
    }
    // A bus with no service file for the name refuses to start it even while a server runs.
    const QDBusMessage ownerReply =
        co_await connection.asyncCall(busCall(QStringLiteral("GetNameOwner"), serviceName));
    co_return ownerReply.type() == QDBusMessage::ReplyMessage && !ownerReply.arguments().isEmpty() &&
        !ownerReply.arguments().constFirst().toString().isEmpty();
}

// The owner is taken by value because callers pass currentOwner_, which may change during the
// wait. It is the cache key; with an empty owner the server is asked each time and nothing is
// stored.
QCoro::Task<QStringList> FreedesktopNotificationCenter::capabilities(QString owner) {
    if (owner == capabilitiesOwner_ && !owner.isEmpty()) {
        // A copy on purpose: g++ 12 moves from a member named in co_return, emptying the cache.
        const QStringList cached = capabilities_;
        co_return cached;
    }
    QPointer<FreedesktopNotificationCenter> self(this);
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                             QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await connection_.asyncCall(call);
    QStringList capabilities;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        capabilities = reply.arguments().constFirst().toStringList();
    }
    // Stored under the owner asked about: if another server took over during the wait, its name
    // does not match and the next call asks again.
    if (self && !owner.isEmpty()) {
        self->capabilitiesOwner_ = owner;
        self->capabilities_ = capabilities;
    }
    co_return capabilities;
}

// Builds the flat list that Notify expects, identifier and title in turn. A category with two
// actions gives six strings, the default pair first; an unknown category gives just that pair.
QStringList FreedesktopNotificationCenter::actionList(const QString& categoryIdentifier) const {
    // The "default" action is what a click on the notification's body invokes.
    QStringList actions{NotificationResponse::defaultActionIdentifier, defaultActionTitle_};
    const auto category = categories_.constFind(categoryIdentifier);
    if (category == categories_.constEnd()) {
        return actions;
    }
    for (const NotificationAction& action : category->actions) {
        actions << action.identifier << action.title;
    }
    return actions;
}

// Optional values are left out rather than sent empty. The "x-" names are this application's own
// hints.
QVariantMap FreedesktopNotificationCenter::hints(const NotificationContent& content) const {
    QVariantMap hints;
    if (!desktopEntry_.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    }
    if (content.playsDefaultSound) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    }
    if (!content.categoryIdentifier.isEmpty()) {
        hints.insert(QStringLiteral("x-corvel-category"), content.categoryIdentifier);
    }
    if (!content.threadIdentifier.isEmpty()) {
        hints.insert(QStringLiteral("x-corvel-thread"), content.threadIdentifier);
    }
    return hints;
}

// Asks the delegate, learns the server's capabilities, sends Notify and records the id, in that
// order. The parameters are values because the coroutine can outlive the caller's arguments.
QCoro::Task<NotificationDelivery> FreedesktopNotificationCenter::add(QString identifier,
                                                                     NotificationContent content) {
    if (delegate_ != nullptr && isApplicationActive_() && !delegate_->shouldPresentWhileActive(content)) {
        // The application shows this itself; the older notification would keep its stale text.
        remove({identifier});
        co_return NotificationDelivery::heldWhileActive;
    }
    QPointer<FreedesktopNotificationCenter> self(this);
    const QStringList serverCapabilities = co_await capabilities(currentOwner_);
    if (!self) {
        co_return NotificationDelivery::refused;
    }
    QString body = content.body;
    if (serverCapabilities.contains(QStringLiteral("body-markup"))) {
        // Texts from notes and the service are plain; never let the server
        // read them as markup.
        body = body.toHtmlEscaped();
    }
    // Read after the wait, so a remove() or a server change in the meantime is seen. Zero asks the
    // server for a new notification; another id replaces that one in place.
    const uint replacesId = serverIdByIdentifier_.value(identifier, 0);
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // In the order of Notify's parameters: name, replaced id, icon (none), summary, body, actions,
    // hints and timeout, where -1 leaves the time to the server.
    call << applicationName_ << replacesId << QString() << content.title << body
         << actionList(content.categoryIdentifier) << hints(content) << -1;
    const QDBusMessage reply = co_await connection_.asyncCall(call);
    if (!self) {
        co_return NotificationDelivery::refused;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return NotificationDelivery::refused;
    }
    bool ok = false;
    const uint serverId = reply.arguments().constFirst().toUInt(&ok);
    // Zero is not a valid notification id, and serverIdByIdentifier_ lookups use it for "none".
    if (!ok || serverId == 0) {
        co_return NotificationDelivery::refused;
    }
    const QString owner = reply.service();
    // Must come before the inserts: for a new server this clears both maps, and would otherwise
    // wipe the entry just made.
    adoptOwner(owner);
    // The server may answer with another id. If 7 was to be replaced and 9 comes back, 7 is
    // dropped here and the identifier then points to 9.
    if (replacesId != 0 && replacesId != serverId) {
        deliveredById_.remove(replacesId);
    }
    serverIdByIdentifier_.insert(identifier, serverId);
    deliveredById_.insert(serverId, Delivered{identifier, owner, std::move(content)});
    co_return NotificationDelivery::posted;
}

// Identifiers with no known id are skipped. Our records go before the server answers, so the
// NotificationClosed signal that follows finds nothing to do.
void FreedesktopNotificationCenter::remove(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) {
        const auto found = serverIdByIdentifier_.constFind(identifier);
        if (found == serverIdByIdentifier_.constEnd()) {
            continue;
        }
        // Copied first, because forget() may erase the entry that the iterator points to.
        const uint serverId = found.value();
        forget(serverId);
        // Needed as well as forget(), which returns early when the id has no delivered entry.
        serverIdByIdentifier_.remove(identifier);
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                           QStringLiteral("CloseNotification"));
        call << serverId;
        connection_.asyncCall(call);
    }
}

// Finds the notification a signal speaks of, or nothing when the signal is not from the current
// server or names an id we did not post.
std::optional<FreedesktopNotificationCenter::Delivered>
FreedesktopNotificationCenter::deliveredFor(const QDBusMessage& signal) const {
    const QString sender = signal.service();
    // Signals carry the sender's unique bus name, the same form that currentOwner_ holds. An empty
    // currentOwner_ matches no sender, so signals are ignored until a server is known.
    if (sender.isEmpty() || sender != currentOwner_ || signal.arguments().isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const uint serverId = signal.arguments().constFirst().toUInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    const auto found = deliveredById_.constFind(serverId);
    if (found == deliveredById_.constEnd() || found->owner != sender) {
        return std::nullopt;
    }
    // Returned as a copy, so it stays valid if the delegate calls remove() while handling the
    // response.
    return found.value();
}

void FreedesktopNotificationCenter::onActionInvoked(const QDBusMessage& message) {
    // "us" is the id and the action key; this check makes reading argument 1 below valid.
    if (message.signature() != QLatin1String("us")) {
        return;
    }
    const auto delivered = deliveredFor(message);
    if (!delivered || delegate_ == nullptr) {
        return;
    }
    NotificationResponse response;
    response.actionIdentifier = message.arguments().at(1).toString();
    response.requestIdentifier = delivered->identifier;
    response.content = delivered->content;
    // The entry is kept after an action; it goes when the server reports the close or remove() is
    // called.
    delegate_->didReceive(response);
}

void FreedesktopNotificationCenter::onNotificationClosed(const QDBusMessage& message) {
    // "uu" is the id and the reason for closing, which is not used.
    if (message.signature() != QLatin1String("uu")) {
        return;
    }
    if (!deliveredFor(message)) {
        return;
    }
    // Dismissals are not reported; the id just stops being ours.
    forget(message.arguments().constFirst().toUInt());
}

void FreedesktopNotificationCenter::onOwnerChanged(const QString& service, const QString& oldOwner,
                                                   const QString& newOwner) {
    Q_UNUSED(oldOwner)
    if (service != serviceName) {
        return;
    }
    // Ids are per server: a new server (or none) makes every known id void.
    forgetAll();
    // Set after the clearing, and empty when the server left without a successor.
    currentOwner_ = newOwner;
}

void FreedesktopNotificationCenter::forget(uint serverId) {
    const auto found = deliveredById_.constFind(serverId);
    if (found == deliveredById_.constEnd()) {
        return;
    }
    // The identifier may already belong to a newer id. If two overlapping add() calls for one
    // identifier got 7 and then 9, closing 7 must leave the link to 9 in place.
    if (serverIdByIdentifier_.value(found->identifier) == serverId) {
        serverIdByIdentifier_.remove(found->identifier);
    }
    // Erased last, since the lines above still read the identifier from this entry.
    deliveredById_.erase(found);
}

// Called with the owner learned from a status query or a Notify reply; the same name again changes
// nothing, so known ids survive.
void FreedesktopNotificationCenter::adoptOwner(const QString& owner) {
    // Ids are per server: ids from an earlier one are void.
    if (currentOwner_ != owner) {
        forgetAll();
        currentOwner_ = owner;
    }
}

// Clears our records only: no close is sent to the server. currentOwner_ is left to the callers,
// which set it straight afterwards.
void FreedesktopNotificationCenter::forgetAll() {
    serverIdByIdentifier_.clear();
    deliveredById_.clear();
    capabilitiesOwner_.clear();
    capabilities_.clear();
}

} // namespace corvel
