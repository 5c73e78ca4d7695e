#pragma once

#include "ui/shell/MenuBarLabel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace corvel {

class DivuzoRoredarApp;
class StatusNotifierItem;

// The app's place in the desktop's tray: an icon that shows the state (MenuBarLabel), whose click
// opens the panel in a frameless popup at the icon or the pointer (closed when it loses focus), and
// whose context menu opens the main window, checks for updates (off while the updater refuses) and
// quits. Qt shows the icon as a StatusNotifierItem when a watcher runs, else as an embedded icon. Qt
// decides that once per process, at its first icon: a watcher that starts after an icon was embedded
// gets an item of our own (StatusNotifierItem) in its place, which the embedded icon then leaves to
// it; a watcher that starts while Qt's icon already goes to watchers gets that icon made again.
// Without any tray the app runs on; `hasHost` tells whether the desktop shows the icon at all. Main
// thread only.
class AppTray final : public QObject {
    Q_OBJECT

public:
    using PanelFactory = std::function<QWidget*(QWidget* parent)>;

    static constexpr int kWatcherGraceMs = 5000;
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    // `app` is not owned and outlives the tray. `panel` builds the panel's content; a placeholder
    // when absent.
    AppTray(DivuzoRoredarApp& app, PanelFactory panel, QObject* parent = nullptr);
    ~AppTray() override;

    // None until the first icon is made (a watcher answered, or its grace ran out).
    QSystemTrayIcon* icon() const { return icon_; }
    // The item of our own, once a watcher started after Qt embedded its icon.
    StatusNotifierItem* item() const { return item_; }
    // Whether Qt made its first icon without a watcher, and so embeds every icon it makes.
    bool embedsIcons() const { return embedsIcons_; }
    const MenuBarLabelContent& label() const { return label_; }
    QMenu& contextMenu() const { return *menu_; }
    QWidget* panel() const { return panel_.data(); }
    // How often the icon was drawn: only a change of what it shows draws it again.
    int iconDraws() const { return iconDraws_; }
    // Whether the desktop has a place for the icon: a watcher owns its name on the bus, or an embedded
    // icon has a tray to sit in. False until the bus answered.
    bool hasHost() const;

    // Opens the panel at the icon or `pointer`, or closes it when open.
    void togglePanel(const QPoint& pointer);

Q_SIGNALS:
    void openRequested();
    void quitRequested();

private:
    void refreshLabel();
    // The context menu's texts in the app language of the moment.
    void retranslateMenu();
    void makeIcon();
    void rebuildIcon();
    void watcherAppeared();
    void showItem();

    DivuzoRoredarApp& app_;
    PanelFactory panelFactory_;
    std::unique_ptr<QMenu> menu_;
    QAction* open_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    QAction* quit_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;        // child of this
    StatusNotifierItem* item_ = nullptr;     // child of this
    QDBusServiceWatcher* watcher_ = nullptr; // child of this
    QTimer graceTimer_;
    QPointer<QWidget> panel_;
    MenuBarLabelContent label_;
    bool hasLabel_ = false;
    bool embedsIcons_ = false;
    bool watcherPresent_ = false;
    // The bus reported the watcher's coming or going: its first answer is older than that.
    bool watcherReported_ = false;
    bool drawnDark_ = false;
    int iconDraws_ = 0;
};

} // namespace corvel
