#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusArgument;

namespace corvel {

// A tray item of our own on the session bus (org.kde.StatusNotifierItem), for a desktop whose
// StatusNotifierWatcher started after Qt had made its tray icon: Qt decides once per process whether
// its icons go to a watcher, so an icon made before the watcher ran stays an embedded one. This item
// registers with the watcher (again whenever asked, so a restarted watcher learns of it too), shows
// an icon and a tooltip, and reports the host's clicks. It offers no menu over D-Bus: a host shows the
// context menu by calling ContextMenu(x, y), which is reported. Main thread only.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<corvel::StatusNotifierItem::IconPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(corvel::StatusNotifierItem::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)

public:
    static inline const QString interfaceName = QStringLiteral("org.kde.StatusNotifierItem");
    static inline const QString objectPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    // One image of the icon: ARGB32 pixels in network byte order.
    struct IconPixmap {
        int width = 0;
        int height = 0;
        QByteArray pixels;
    };
    struct ToolTip {
        QString iconName;
        QList<IconPixmap> icons;
        QString title;
        QString description;
    };

    // `id` names the application to the host; `title` is its readable name.
    StatusNotifierItem(QString id, QString title, QDBusConnection connection = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The bus name the item is found under ("org.kde.StatusNotifierItem-<pid>-<n>").
    const QString& serviceName() const { return serviceName_; }
    // Takes the bus name, exports the item and asks the watcher to show it; `registered` reports the
    // watcher's answer. Calling it again asks the watcher again.
    void registerWithWatcher();

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& title);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    const QString& id() const { return id_; }
    const QString& title() const { return title_; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    const QList<IconPixmap>& iconPixmap() const { return pixmaps_; }
    ToolTip toolTip() const;
    bool itemIsMenu() const { return false; }

    // Each side of the icon's images, in pixels.
    static QList<IconPixmap> pixmaps(const QIcon& icon);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);

    void registered(bool accepted);
    // The host's primary click (also its middle click), at the position it gives.
    void activated(const QPoint& position);
    void contextMenuRequested(const QPoint& position);

private:
    QString id_;
    QString title_;
    QString toolTipTitle_;
    QDBusConnection connection_;
    QString serviceName_;
    QList<IconPixmap> pixmaps_;
    bool exported_ = false;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::IconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::IconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::ToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::ToolTip& toolTip);

} // namespace corvel

Q_DECLARE_METATYPE(corvel::StatusNotifierItem::IconPixmap)
Q_DECLARE_METATYPE(corvel::StatusNotifierItem::ToolTip)
