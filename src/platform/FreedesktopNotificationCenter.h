#pragma once

#include "platform/NotificationAuthorization.h"
#include "platform/NotificationCategory.h"
#include "platform/NotificationCenterDelegate.h"
#include "platform/NotificationContent.h"
#include "platform/NotificationDelivery.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QDBusMessage;

namespace corvel {

// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Every call is asynchronous. A request identifier maps to the server's
// notification id so that posting the same identifier again replaces the
// notification and removing it closes it. Clicks are accepted only from the
// current owner of the server name and only for ids that this process was
// given by that owner: any other local process could otherwise fake a click
// and, for example, start a recording.
class FreedesktopNotificationCenter : public QObject {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    FreedesktopNotificationCenter(QDBusConnection connection, QString applicationName, QString desktopEntry,
                                  QObject* parent = nullptr);
    ~FreedesktopNotificationCenter() override;

    FreedesktopNotificationCenter(const FreedesktopNotificationCenter&) = delete;
    FreedesktopNotificationCenter& operator=(const FreedesktopNotificationCenter&) = delete;

    // Not owned; the delegate outlives the centre or clears itself.
    void setDelegate(NotificationCenterDelegate* delegate);
    NotificationCenterDelegate* delegate() const { return delegate_; }

    // Replaces every category registered before.
    void setCategories(const QList<NotificationCategory>& categories);
    QList<NotificationCategory> categories() const { return categories_.values(); }

    // Label of the click-on-body action, for servers that list it.
    void setDefaultActionTitle(QString title) { defaultActionTitle_ = std::move(title); }

    // Whether the application is frontmost; replaceable for tests.
    void setApplicationActiveProvider(std::function<bool()> provider);

    // There is no per-application permission: notifications can be shown when a server owns the
    // name, or when the bus can start one (an installed, activatable server), as it does on the first
    // notification sent. Denied otherwise, also when the bus does not answer.
    QCoro::Task<NotificationAuthorization> authorizationStatus();
    // Asks the bus to start the installed server now; true once a server owns the name (started or
    // already running), false when none could be started.
    QCoro::Task<bool> startServer();

    // Posts (or replaces) the notification with this identifier, unless the
    // delegate keeps it off the screen while the application is active: then
    // an earlier notification of this identifier is closed instead.
    QCoro::Task<NotificationDelivery> add(QString identifier, NotificationContent content);

    // Closes the notifications with these identifiers, if this process still
    // knows their server ids.
    void remove(const QStringList& identifiers);

    // The identifiers currently mapped to a server id.
    QStringList deliveredIdentifiers() const { return serverIdByIdentifier_.keys(); }

private Q_SLOTS:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    struct Delivered {
        QString identifier;
        QString owner;
        NotificationContent content;
    };

    QCoro::Task<QStringList> capabilities(QString owner);
    QStringList actionList(const QString& categoryIdentifier) const;
    QVariantMap hints(const NotificationContent& content) const;
    std::optional<Delivered> deliveredFor(const QDBusMessage& signal) const;
    void forget(uint serverId);
    void forgetAll();
    void adoptOwner(const QString& owner);

    QDBusConnection connection_;
    QString applicationName_;
    QString desktopEntry_;
    NotificationCenterDelegate* delegate_ = nullptr;
    QHash<QString, NotificationCategory> categories_;
    QString defaultActionTitle_;
    std::function<bool()> isApplicationActive_;
    QString currentOwner_;
    QString capabilitiesOwner_;
    QStringList capabilities_;
    QHash<QString, uint> serverIdByIdentifier_;
    QHash<uint, Delivered> deliveredById_;
};

} // namespace corvel
