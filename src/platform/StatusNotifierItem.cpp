/*
 * Publishes a tray item on the session bus and turns the host's calls into Qt signals.
 * registerWithWatcher() exports the object and takes the bus name once, then tells the watcher
 * that name; the answer comes back later through registered(). The host reads the icon and tooltip
 * as properties, so setIcon() and setToolTip() store the new value first and then emit the signal
 * that makes the host read it again. The stream operators define how the two structures travel
 * over D-Bus.
 */
#include "platform/StatusNotifierItem.h"

#include "foundation/AppLogger.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <atomic>

namespace corvel {

namespace {

constexpr int kIconSides[] = {16, 22, 32, 48};

// Numbers the items of this process, starting at 1, so that each gets its own bus name.
std::atomic_int itemCount{0};

// Qt D-Bus can only marshal these types once they are registered. The static initialiser runs a
// single time however many items are made.
void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<StatusNotifierItem::IconPixmap>();
        qDBusRegisterMetaType<QList<StatusNotifierItem::IconPixmap>>();
        qDBusRegisterMetaType<StatusNotifierItem::ToolTip>();
        return true;
    }();
    Q_UNUSED(once);
}

} // namespace

// The order of the fields is the wire format, two integers and a byte array, (iiay). The reading
// operator below must follow the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::IconPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::IconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

// Travels as (sa(iiay)ss): the nested list relies on the operators for IconPixmap.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::ToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icons << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::ToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icons >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

// The tooltip starts as a copy of the member title_, since the parameter has been moved from by
// then. This needs title_ to be declared before toolTipTitle_.
StatusNotifierItem::StatusNotifierItem(QString id, QString title, QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , id_(std::move(id))
    , title_(std::move(title))
    , toolTipTitle_(title_)
    , connection_(std::move(connection))
    , serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++itemCount)) {
    registerTypes();
}

StatusNotifierItem::~StatusNotifierItem() {
    if (exported_ && connection_.isConnected()) {
        connection_.unregisterObject(objectPath);
        connection_.unregisterService(serviceName_);
    }
}

void StatusNotifierItem::registerWithWatcher() {
    if (!exported_) {
        // The object is exported before the name is taken, so whoever finds the name also finds
        // the item. If the export fails, the name is not requested.
        exported_ = connection_.registerObject(objectPath, interfaceName, this,
                                               QDBusConnection::ExportScriptableContents |
                                                   QDBusConnection::ExportAllProperties) &&
                    connection_.registerService(serviceName_);
        if (!exported_) {
            // Takes back an export whose name was refused, so that the next call starts over with
            // both steps.
            connection_.unregisterObject(objectPath);
            AppLogger::lifecycle().error(QStringLiteral("tray.item_export_failed"));
            Q_EMIT registered(false);
            return;
        }
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                       watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    // The watcher object is a child of this item, which is also the context of the connection: if
    // the item is destroyed before the answer comes, the handler does not run.
    auto* const answer = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* reply) {
        reply->deleteLater();
        const bool accepted = !reply->isError();
        AppLogger::lifecycle().info(LogLine(u"tray.item_registered").field(u"accepted", accepted));
        Q_EMIT registered(accepted);
    });
}

// Renders the icon once per side in kIconSides. The size sent is that of the image actually
// obtained, which may differ from the side asked for. A null icon yields an empty list.
QList<StatusNotifierItem::IconPixmap> StatusNotifierItem::pixmaps(const QIcon& icon) {
    QList<IconPixmap> images;
    for (const int side : kIconSides) {
        const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            continue;
        }
        IconPixmap pixmap;
        pixmap.width = image.width();
        pixmap.height = image.height();
        // Four bytes per pixel without row padding: 22 by 22 pixels take 1936 bytes.
        pixmap.pixels.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        char* out = pixmap.pixels.data();
        for (int y = 0; y < image.height(); ++y) {
            const auto* const line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Writes alpha, red, green, blue whatever the byte order of the machine: the pixel
                // 0xFF102030 becomes the bytes FF 10 20 30.
                qToBigEndian(line[x], out);
                out += 4;
            }
        }
        images.append(pixmap);
    }
    return images;
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    pixmaps_ = pixmaps(icon);
    Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& title) {
    toolTipTitle_ = title;
    Q_EMIT NewToolTip();
}

// Only the title is filled in; the icon name, icons and description go out empty.
StatusNotifierItem::ToolTip StatusNotifierItem::toolTip() const {
    ToolTip toolTip;
    toolTip.title = toolTipTitle_;
    return toolTip;
}

void StatusNotifierItem::Activate(int x, int y) {
    Q_EMIT activated(QPoint(x, y));
}

void StatusNotifierItem::SecondaryActivate(int x, int y) {
    Q_EMIT activated(QPoint(x, y));
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    Q_EMIT contextMenuRequested(QPoint(x, y));
}

// Kept so that a host's call finds the method; scrolling has no effect.
void StatusNotifierItem::Scroll(int /*delta*/, const QString& /*orientation*/) {}

} // namespace corvel
