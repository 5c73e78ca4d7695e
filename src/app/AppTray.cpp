/*
 * Keeps one tray presence in step with the app's models and with the desktop's
 * StatusNotifierWatcher. The constructor builds the context menu, connects the model signals to
 * refreshLabel and asks the bus for a watcher; no icon exists until that answer, a watcher's
 * registration or the grace timer leads to rebuildIcon. After that, embedsIcons_ decides what a
 * newly started watcher gets: Qt's icon made again, or the separate item. refreshLabel feeds the
 * icon and the item alike and compares with what was last shown before it draws. Clicks on either
 * end in togglePanel, which makes the popup on demand and lets it delete itself on closing.
 */
#include "app/AppTray.h"

#include "app/DivuzoRoredarApp.h"
#include "app/TrayPanelPlacement.h"
#include "audio/RecordingSourceMuteModel.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppUpdater.h"
#include "notices/CorvelApplicationAppearanceModifier.h"
#include "platform/DesktopSettingsOpener.h"
#include "platform/StatusNotifierItem.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelCard.h"
#include "ui/menubar/MenuContentView.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace corvel {

// The signals connected here can fire before there is an icon. refreshLabel then returns at once,
// and rebuildIcon later draws the state of that moment, so no change is lost.
AppTray::AppTray(DivuzoRoredarApp& app, PanelFactory panel, QObject* parent)
    : QObject(parent)
    , app_(app)
    , panelFactory_(std::move(panel)) {
    const UserDefaults& defaults = app_.defaults();
    // The default factory may capture this, as it is a member that togglePanel calls. The actions
    // it hands to the menu view hold guarded pointers instead, so one triggered after the tray is
    // gone does nothing.
    if (!panelFactory_) {
        panelFactory_ = [this](QWidget* window) {
            MenuContentActions actions;
            actions.openMeetingNotesWindow = [self = QPointer(this)] {
                if (AppTray* const tray = self.data(); tray != nullptr) {
                    Q_EMIT tray->openRequested();
                }
            };
            actions.quit = [self = QPointer(this)] {
                if (AppTray* const tray = self.data(); tray != nullptr) {
                    Q_EMIT tray->quitRequested();
                }
            };
            actions.systemSettingsAvailable = &DesktopSettingsOpener::isAvailable;
            actions.openSoundSettings = &DesktopSettingsOpener::openSoundSettings;
            return new MenuContentView(app_.menuContentModels(), std::move(actions), window);
        };
    }

    // QSystemTrayIcon does not take ownership of its context menu, so the tray holds it here.
    menu_ = std::make_unique<QMenu>();
    open_ = menu_->addAction(QString());
    connect(open_, &QAction::triggered, this, &AppTray::openRequested);
    checkForUpdates_ = menu_->addAction(QString());
    connect(checkForUpdates_, &QAction::triggered, this, [this] { app_.appUpdater().checkForUpdates(); });
    menu_->addSeparator();
    quit_ = menu_->addAction(QString());
    connect(quit_, &QAction::triggered, this, &AppTray::quitRequested);
    retranslateMenu();
    followAppLanguage(defaults, this, [this] { retranslateMenu(); });
    // The updater's answer can change while the app runs, so it is asked at each opening; the call
    // below sets the state that holds before the first one.
    connect(menu_.get(), &QMenu::aboutToShow, this,
            [this] { checkForUpdates_->setEnabled(app_.appUpdater().canCheckForUpdates()); });
    checkForUpdates_->setEnabled(app_.appUpdater().canCheckForUpdates());

    AppBootstrap& record = app_.bootstrap();
    const auto refresh = [this] { refreshLabel(); };
    connect(record.recordingStatusModel.get(), &RecordingStatusModel::stateChanged, this, refresh);
    connect(record.recordingStatusModel.get(), &RecordingStatusModel::activeTranscriptionCountChanged, this,
            refresh);
    connect(record.recordingSourceMuteModel.get(), &RecordingSourceMuteModel::snapshotChanged, this, refresh);
    connect(record.meetingDetectionPromptModel.get(), &MeetingDetectionPromptModel::activePromptChanged, this,
            refresh);
    connect(record.meetingEndedReminderModel.get(), &MeetingEndedReminderModel::activeReminderChanged, this,
            refresh);
    connect(record.appNoticeCenter.get(), &AppNoticeCenter::noticesChanged, this, refresh);
    // The timer's signals can come often. A tick that changes neither the symbol nor the tooltip
    // ends in refreshLabel's comparisons without touching the icon.
    connect(record.recordingTimerModel.get(), &RecordingTimerModel::displayedDurationSecondsChanged, this,
            refresh);
    connect(record.recordingTimerModel.get(), &RecordingTimerModel::countdownEndSecondsChanged, this,
            refresh);
    // The label's content may be the same in light and dark, but the drawn picture is not, so this
    // too must lead to a refresh.
    connect(&app_.appearance(), &CorvelApplicationAppearanceModifier::effectiveAppearanceChanged, this,
            refresh);

    // A watcher that starts after the icon was made has not heard of it.
    watcher_ = new QDBusServiceWatcher(watcherService, QDBusConnection::sessionBus(),
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        watcherPresent_ = true;
        watcherReported_ = true;
        watcherAppeared();
    });
    // Only the flags change: the icon and the item stay, and watcherAppeared deals with them when
    // a watcher comes back.
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        watcherPresent_ = false;
        watcherReported_ = true;
    });
    // Qt decides once per process, when it makes the first icon, whether icons go to the watcher: the
    // first icon waits a little for a watcher that starts with the session, then embeds itself.
    graceTimer_.setSingleShot(true);
    graceTimer_.setInterval(kWatcherGraceMs);
    // rebuildIcon stops this timer, so it runs out only when no watcher registered within the 5000
    // ms. embedsIcons_ is set nowhere else and never goes back to false.
    connect(&graceTimer_, &QTimer::timeout, this, [this] {
        if (icon_ == nullptr) {
            // No watcher by now: Qt embeds this icon, and every later one.
            embedsIcons_ = true;
            rebuildIcon();
        }
    });
    // The service watcher reports changes of ownership only, not an owner that was there before
    // it. Hence this question to the bus, sent asynchronously so that the constructor does not
    // block.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << watcherService;
    auto* const answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> reply = *call;
        call->deleteLater();
        // A change the bus reported meanwhile is newer than this answer.
        if (!watcherReported_) {
            watcherPresent_ = !reply.isError() && reply.value();
        }
        // A watcher that registered before this answer came has already had the icon made through
        // watcherAppeared.
        if (icon_ != nullptr) {
            return;
        }
        if (!reply.isError() && reply.value()) {
            rebuildIcon();
        } else {
            // An error counts as "no watcher": the grace period starts, and a registration during
            // it makes the icon and stops the timer.
            graceTimer_.start();
        }
    });
}

bool AppTray::hasHost() const {
    // Qt looks for an embedding tray only once it embeds its icons; before, it asks the bus, blocking.
    return watcherPresent_ || (embedsIcons_ && QSystemTrayIcon::isSystemTrayAvailable());
}

// Needs the three actions to exist, so the constructor calls it only after adding them with empty
// texts.
void AppTray::retranslateMenu() {
    const UserDefaults& defaults = app_.defaults();
    open_->setText(LocalizationSupport::localizedString(QStringLiteral("app_tray_open"), defaults));
    checkForUpdates_->setText(
        LocalizationSupport::localizedString(QStringLiteral("check_for_updates"), defaults));
    quit_->setText(LocalizationSupport::localizedString(QStringLiteral("app_tray_quit"), defaults));
}

// Leaves the icon blank and hidden, and overwrites icon_ without deleting an old one: rebuildIcon
// does that first, then draws and shows. Only a click or double click opens the panel; the context
// menu is Qt's to show.
void AppTray::makeIcon() {
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            togglePanel(QCursor::pos());
        }
    });
}

AppTray::~AppTray() {
    // The panel has no parent that would delete it; the guarded pointer is null if it has closed
    // already. The icon is deleted by hand as well, because menu_, being a member, would be
    // destroyed before ~QObject reaches the child icon.
    delete panel_.data();
    // The icon goes before its menu.
    delete icon_;
    icon_ = nullptr;
}

void AppTray::refreshLabel() {
    if (icon_ == nullptr) {
        return;
    }
    const AppBootstrap& record = app_.bootstrap();
    const MenuBarLabelContent next = MenuBarLabel::content(
        MenuBarLabel::state(*record.appNoticeCenter, *record.recordingStatusModel,
                            *record.recordingSourceMuteModel, *record.meetingDetectionPromptModel,
                            *record.meetingEndedReminderModel, *record.recordingTimerModel),
        app_.defaults());
    const bool dark = app_.appearance().isDark();
    // When the desktop turns dark under an unchanged label, kind and symbol match but dark differs
    // from drawnDark_: the icon is drawn once more, iconDraws_ rises by one, and the tooltip is
    // left alone.
    const bool redraw =
        !hasLabel_ || next.kind != label_.kind || next.symbol != label_.symbol || dark != drawnDark_;
    if (redraw) {
        const QIcon drawn = MenuBarLabel::icon(next, dark);
        icon_->setIcon(drawn);
        if (item_ != nullptr) {
            item_->setIcon(drawn);
        }
        drawnDark_ = dark;
        ++iconDraws_;
    }
    if (!hasLabel_ || next.toolTip() != label_.toolTip()) {
        icon_->setToolTip(next.toolTip());
        if (item_ != nullptr) {
            item_->setToolTip(next.toolTip());
        }
    }
    // Stored after both comparisons; any earlier, the tooltip test would compare the new label
    // with itself.
    label_ = next;
    hasLabel_ = true;
}

void AppTray::rebuildIcon() {
    graceTimer_.stop();
    // Qt chooses between the desktop's watcher and an embedded icon when an icon is made.
    delete icon_;
    makeIcon();
    // The new icon is blank, so the remembered label must not count as shown; otherwise an
    // unchanged state would leave it without a picture. show comes last because Qt expects an icon
    // to have its picture by then.
    hasLabel_ = false;
    refreshLabel();
    icon_->show();
}

void AppTray::watcherAppeared() {
    if (!embedsIcons_) {
        // Qt's icons go to watchers: a new icon registers with this one.
        rebuildIcon();
        return;
    }
    showItem();
}

// The item is made once and kept: a later watcher only gets it registered again.
void AppTray::showItem() {
    if (item_ == nullptr) {
        item_ = new StatusNotifierItem(QCoreApplication::applicationName().toLower(),
                                       QCoreApplication::applicationName(), QDBusConnection::sessionBus(),
                                       this); // child of this
        // As for Qt's icon: the panel opens at the pointer, the menu at the host's position.
        connect(item_, &StatusNotifierItem::activated, this, [this] { togglePanel(QCursor::pos()); });
        connect(item_, &StatusNotifierItem::contextMenuRequested, this,
                [this](const QPoint& position) { menu_->popup(position); });
        // Forces the current picture and tooltip onto the new item. refreshLabel needs icon_ for
        // that, which is set here because embedsIcons_ became true together with the making of an
        // icon.
        hasLabel_ = false;
        refreshLabel();
    }
    // The embedded icon leaves the place to the item.
    if (icon_ != nullptr) {
        icon_->hide();
    }
    // Comes last, so that the item already carries its picture and tooltip when the watcher learns
    // of it. It runs for each new watcher, which knows nothing of earlier registrations.
    item_->registerWithWatcher();
}

void AppTray::togglePanel(const QPoint& pointer) {
    QWidget* panel = panel_.data();
    if (panel != nullptr && panel->isVisible()) {
        // With WA_DeleteOnClose this also destroys the panel, and panel_ turns null by itself. The
        // next opening builds fresh content.
        panel->close();
        return;
    }
    if (panel == nullptr) {
        panel = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        panel->setObjectName(QStringLiteral("trayPanel"));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        auto* const layout = new QVBoxLayout(panel); // owned by the panel
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panelFactory_(panel));
        panel_ = panel;
    }
    // The placement below works from the panel's size, so the size must be settled first.
    panel->adjustSize();
    // No screen is found when the pointer lies outside all of them. The primary screen stands in,
    // and without any screen an area of the panel's own size at the origin.
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), panel->size());
    const QRect iconGeometry = icon_ != nullptr ? icon_->geometry() : QRect();
    panel->move(TrayPanelPlacement::position(iconGeometry, pointer, panel->size(), area));
    panel->show();
    panel->activateWindow();
}

} // namespace corvel
