/*
 * Plays the tray watcher on a bus connection of its own. The constructor connects and starts the
 * host's thread, and start() then exports the host and claims the name. Registrations reach the
 * adaptor on that thread and go into a list under a mutex, from which a test takes an entry to
 * hand to activate().
 */
#include "support/FakeStatusNotifierWatcher.h"

namespace corvel::test {

FakeStatusNotifierWatcherHost::FakeStatusNotifierWatcherHost(FakeStatusNotifierWatcher& watcher)
    : watcher_(watcher) {
    // ExportAdaptors looks for adaptors among the exported object's children. Made before the host
    // changes thread, this one moves along with it.
    new FakeStatusNotifierWatcherAdaptor(*this); // a child of this host
}

FakeStatusNotifierWatcherAdaptor::FakeStatusNotifierWatcherAdaptor(FakeStatusNotifierWatcherHost& host)
    : QDBusAbstractAdaptor(&host)
    , watcher_(host.watcher()) {}

QStringList FakeStatusNotifierWatcherAdaptor::registeredStatusNotifierItems() const {
    return watcher_.items();
}

// Both forms end as bus name plus path: "/Foo" sent by ":1.7" becomes ":1.7/Foo", and "org.x.Item"
// becomes "org.x.Item/StatusNotifierItem". QtDBus fills in the message argument; callers do not
// send it.
void FakeStatusNotifierWatcherAdaptor::RegisterStatusNotifierItem(const QString& service,
                                                                  const QDBusMessage& message) {
    // An item names its bus name, or only its object path (then the caller's bus name is meant).
    const QString item = service.startsWith(u'/') ? message.service() + service
                                                  : service + QStringLiteral("/StatusNotifierItem");
    // Stored before the signal goes out, so whoever reacts to the signal finds the item listed.
    watcher_.addItem(item);
    Q_EMIT StatusNotifierItemRegistered(item);
}

void FakeStatusNotifierWatcherAdaptor::RegisterStatusNotifierHost(const QString&) {
    Q_EMIT StatusNotifierHostRegistered();
}

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString& connectionName)
    : connectionName_(connectionName)
    , connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    // Has no parent, since QObject cannot move an object with a parent to another thread.
    host_ = new FakeStatusNotifierWatcherHost(*this);
    thread_.setObjectName(QStringLiteral("fake-tray-watcher"));
    host_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, host_, &QObject::deleteLater);
    thread_.start();
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    // Name and object go first, so no new call is routed to the host. wait() then sees the thread
    // out, with the host deleted, before the members the host refers to are destroyed.
    connection_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool FakeStatusNotifierWatcher::start() {
    // The object is exported before the name is taken, so a client that sees the name appear can
    // call it at once.
    return connection_.registerObject(QStringLiteral("/StatusNotifierWatcher"), host_,
                                      QDBusConnection::ExportAdaptors) &&
           connection_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

QStringList FakeStatusNotifierWatcher::items() const {
    const std::lock_guard lock(mutex_);
    return items_;
}

void FakeStatusNotifierWatcher::addItem(const QString& item) {
    const std::lock_guard lock(mutex_);
    // An item that registers twice is listed once.
    if (!items_.contains(item)) {
        items_.append(item);
    }
}

bool FakeStatusNotifierWatcher::activate(const QString& item, int x, int y) {
    // The first slash parts bus name from path: ":1.7/Foo" gives ":1.7" and "/Foo".
    const qsizetype slash = item.indexOf(u'/');
    if (slash < 0) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash),
                                                       QStringLiteral("org.kde.StatusNotifierItem"),
                                                       QStringLiteral("Activate"));
    call << x << y;
    // Does not wait for a reply, so true says nothing of how the item took the click.
    return connection_.send(call);
}

} // namespace corvel::test
