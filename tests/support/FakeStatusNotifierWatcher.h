#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <mutex>

namespace corvel::test {

class FakeStatusNotifierWatcher;

// The watcher object on its own thread: Qt asks the watcher with blocking calls from the main
// thread, which a watcher living there could never answer.
class FakeStatusNotifierWatcherHost final : public QObject {
    Q_OBJECT

public:
    explicit FakeStatusNotifierWatcherHost(FakeStatusNotifierWatcher& watcher);

    FakeStatusNotifierWatcher& watcher() const { return watcher_; }

private:
    FakeStatusNotifierWatcher& watcher_;
};

// The watcher's D-Bus face (org.kde.StatusNotifierWatcher): items and hosts register, and a host is
// always there, so Qt shows its tray icons as StatusNotifierItems.
class FakeStatusNotifierWatcherAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeStatusNotifierWatcherAdaptor(FakeStatusNotifierWatcherHost& host);

    QStringList registeredStatusNotifierItems() const;
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    FakeStatusNotifierWatcher& watcher_;
};

// A tray host on the session bus, for tests of the app's tray: it owns the watcher's name on a
// connection and a thread of its own, records the items that register (as "<bus name><object
// path>") and can click one as the desktop's panel does (Activate with a position).
class FakeStatusNotifierWatcher final {
public:
    explicit FakeStatusNotifierWatcher(const QString& connectionName);
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Takes the watcher's name; false when another owner holds it.
    bool start();

    QStringList items() const;
    // Calls Activate(x, y) on a registered item; true when the call was sent.
    bool activate(const QString& item, int x, int y);

private:
    friend class FakeStatusNotifierWatcherAdaptor;
    void addItem(const QString& item);

    QString connectionName_;
    QDBusConnection connection_;
    QThread thread_;
    FakeStatusNotifierWatcherHost* host_ = nullptr; // deleted on its thread
    mutable std::mutex mutex_;
    QStringList items_;
};

} // namespace corvel::test
