/*
 * Checks the app's tray icon in two ways: the panel's position as a plain calculation, and the
 * icon, panel and menu inside a running app process. The process tests first run themselves again
 * in a child and do their work only there. A fake watcher on the child's bus plays the desktop,
 * and the moment it starts (before the app, during the app's wait for it, or after an icon was
 * embedded) decides which kind of icon a test meets. The tests then change the app's models or
 * click through the watcher, and spin the event loop until the tray has followed.
 */
#include "AppChildRun.h"
#include "AppTestPlaces.h"

#include "app/AppProcess.h"
#include "app/AppTray.h"
#include "app/TrayPanelPlacement.h"
#include "foundation/AppInfo.h"
#include "foundation/AppLanguage.h"
#include "notices/AppPreferencesModel.h"
#include "platform/StatusNotifierItem.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "support/Coro.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::AppChildScreen;
using test::inAppChild;
using test::runCurrentTestInAppChild;
using test::spinUntil;

// Where the panel opens, by where the desktop says the icon is.
struct PlacementCase {
    const char* name;
    // A null rectangle stands for a desktop that does not say where the icon is, so the pointer
    // decides.
    QRect icon;
    // The cases with a known icon put the pointer far away at (5, 5), so a panel placed by the
    // pointer would not match.
    QPoint pointer;
    QPoint expected;
};

class TrayPanelPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TrayPanelPlacementTest, OpensAtTheIconOrThePointerAndStaysOnScreen) {
    const PlacementCase& given = GetParam();
    const QRect screen(0, 0, 1280, 800);
    const QSize panel(320, 200);
    const QPoint at = TrayPanelPlacement::position(given.icon, given.pointer, panel, screen);
    EXPECT_EQ(at, given.expected);
    // QRect's right and bottom edges are inclusive, so a panel 320 wide at x = 960 ends at column
    // 1279 and still fits.
    EXPECT_TRUE(screen.contains(QRect(at, panel)));
}

// The panel is centred across its anchor and hangs below it, then is pushed into the screen.
// Pointer x 1270 gives 1270 - 160 = 1110, held at 1280 - 320 = 960. Pointer (100, 790) gives x =
// -60, held at 0, and has no room below, so the panel ends at the pointer: 790 - 200 = 590. The
// icon at x = 600 has its QRect centre at 611, rounded down, hence 451; its panel sits above it at
// 776 - 200 = 576.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayPanelPlacementTest,
    ::testing::Values(
        PlacementCase{"pointerInTheMiddle", QRect(), QPoint(640, 300), QPoint(480, 300)},
        PlacementCase{"pointerAtTheTopRight", QRect(), QPoint(1270, 5), QPoint(960, 5)},
        PlacementCase{"pointerAtTheBottom", QRect(), QPoint(100, 790), QPoint(0, 590)},
        PlacementCase{"embeddedIconAtTheTop", QRect(1200, 0, 24, 24), QPoint(5, 5), QPoint(960, 24)},
        PlacementCase{"embeddedIconAtTheBottom", QRect(600, 776, 24, 24), QPoint(5, 5), QPoint(451, 576)}),
    [](const auto& generated) { return std::string(generated.param.name); });

// The app's process with its tray, in a child on the test X server with a bus of its own, where a
// fake watcher stands in for the desktop's panel.
class AppTrayTest : public ::testing::Test {
protected:
    // A test that wants the watcher there from the start calls startWatcher() before this. begin()
    // may return before the shell exists, so the loop spins until it does; tray() dereferences
    // both the shell and its tray and may be used only after this has succeeded.
    void launch() {
        QApplication::setQuitOnLastWindowClosed(false);
        AppProcess::Options options;
        options.applicationID = AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app"));
        options.inputs = places_.inputs();
        process_ = std::make_unique<AppProcess>(std::move(options));
        process_->begin();
        ASSERT_TRUE(spinUntil([this] { return process_->shell() != nullptr; }, 60000));
        ASSERT_NE(process_->shell()->tray(), nullptr);
    }

    void TearDown() override {
        // The process goes first, so that its tray is torn down while the watcher it registered
        // with still exists.
        process_.reset();
        watcher_.reset();
    }

    AppTray& tray() const { return *process_->shell()->tray(); }

    bool startWatcher() {
        watcher_ = std::make_unique<test::FakeStatusNotifierWatcher>(QStringLiteral("tray-watcher"));
        return watcher_->start();
    }

    // Declared first and so destroyed last: the temporary folders outlive the process that works
    // in them.
    test::AppTestPlaces places_;
    std::unique_ptr<test::FakeStatusNotifierWatcher> watcher_;
    std::unique_ptr<AppProcess> process_;
};

TEST_F(AppTrayTest, TheIconRegistersAndAClickOpensThePanelAtThePointer) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::x11);
        return;
    }
    ASSERT_TRUE(startWatcher());
    launch();
    ASSERT_TRUE(spinUntil([this] { return !watcher_->items().isEmpty(); }, 20000)) << "the item registers";

    const QPoint pointer(300, 200);
    QCursor::setPos(pointer);
    ASSERT_TRUE(watcher_->activate(watcher_->items().constFirst(), pointer.x(), pointer.y()));
    ASSERT_TRUE(spinUntil([this] { return tray().panel() != nullptr && tray().panel()->isVisible(); }, 20000))
        << "the click opens the panel";
    const QRect panel = tray().panel()->geometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(panel));
    // This asks only that the pointer's column lies within the panel's width, so a panel pushed in
    // from a screen edge passes too. The extra 1 absorbs the rounding of the integer halves.
    EXPECT_LE(std::abs(panel.center().x() - QCursor::pos().x()), panel.width() / 2 + 1);
    // The panel hangs below the pointer or stands on it. QRect::bottom() is the last row inside,
    // so a panel with top 590 and height 200 has bottom 789 and meets a pointer at 790.
    EXPECT_TRUE(panel.top() == QCursor::pos().y() || panel.bottom() + 1 == QCursor::pos().y())
        << "at the pointer: " << panel.top() << " " << QCursor::pos().y();

    // A second click closes it again.
    tray().togglePanel(QCursor::pos());
    // The panel may be hidden or deleted on closing; both count as closed.
    EXPECT_TRUE(
        spinUntil([this] { return tray().panel() == nullptr || !tray().panel()->isVisible(); }, 10000));
}

TEST_F(AppTrayTest, AWatcherThatStartsLaterGetsTheIcon) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::x11);
        return;
    }
    launch();
    // The condition is never true, so this simply runs the event loop for 500 ms, during which no
    // icon may appear.
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(tray().icon(), nullptr) << "the first icon waits for a watcher starting with the session";
    ASSERT_TRUE(startWatcher());
    EXPECT_TRUE(spinUntil([this] { return !watcher_->items().isEmpty(); }, 20000))
        << "the icon registers again";
}

// Every property of a registered item, read over the bus as a host reads them.
QVariantMap trayItemProperties(const QString& item) {
    // The item is a bus name followed directly by an object path. A bus name cannot contain a
    // slash, so the first one starts the path, and mid() keeps it because a path must begin with
    // it.
    const qsizetype slash = item.indexOf(u'/');
    QDBusConnection reader =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-item-reader"));
    QDBusMessage call = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << StatusNotifierItem::interfaceName;
    // The item lives in this same process, so a blocking call would stop the loop that has to
    // answer it. A call that fails or is unfinished after 10 seconds is not valid and gives an
    // empty map.
    QDBusPendingCall pending = reader.asyncCall(call);
    spinUntil([&] { return pending.isFinished(); }, 10000);
    const QDBusPendingReply<QVariantMap> reply = pending;
    return reply.isValid() ? reply.value() : QVariantMap();
}

// Structures and arrays inside a property map arrive as a QDBusArgument still to be unpacked, so
// QVariant's plain conversion to T would give a default value. Simple strings such as Status need
// no such step.
template <typename T>
T fromBus(const QVariant& value) {
    return qdbus_cast<T>(value.value<QDBusArgument>());
}

TEST_F(AppTrayTest, AWatcherThatStartsAfterTheIconWasEmbeddedGetsAnItemOfOurOwn) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::x11);
        return;
    }
    launch();
    // No watcher runs yet, so the app stops waiting for one and embeds an icon; the item may only
    // come after that.
    ASSERT_TRUE(spinUntil([this] { return tray().icon() != nullptr; }, 20000)) << "the grace runs out";
    ASSERT_TRUE(tray().embedsIcons());
    EXPECT_EQ(tray().item(), nullptr);

    ASSERT_TRUE(startWatcher());
    ASSERT_TRUE(spinUntil([this] { return !watcher_->items().isEmpty(); }, 20000)) << "an item registers";
    ASSERT_NE(tray().item(), nullptr);
    const QString item = watcher_->items().constFirst();
    EXPECT_EQ(item, tray().item()->serviceName() + StatusNotifierItem::objectPath);
    EXPECT_FALSE(tray().icon()->isVisible()) << "the embedded icon leaves its place to the item";

    // What a host reads: the state's tooltip and the label's icon at the usual sizes.
    AppBootstrap& record = process_->app()->bootstrap();
    // The models are changed before the properties are read, so the reply must carry the new
    // state: 3600 seconds show as 1:00:00.
    record.recordingStatusModel->setState(RecordingState::recording);
    record.recordingTimerModel->update(3600);
    const QVariantMap properties = trayItemProperties(item);
    EXPECT_EQ(properties.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(fromBus<StatusNotifierItem::ToolTip>(properties.value(QStringLiteral("ToolTip"))).title,
              QStringLiteral("Corvel 1:00:00"));
    const auto pixmaps =
        fromBus<QList<StatusNotifierItem::IconPixmap>>(properties.value(QStringLiteral("IconPixmap")));
    ASSERT_FALSE(pixmaps.isEmpty());
    for (const StatusNotifierItem::IconPixmap& pixmap : pixmaps) {
        // Each pixel takes four bytes, so a 22 by 22 icon needs 1936. The width is widened first
        // so that the product is not computed in int.
        EXPECT_EQ(pixmap.pixels.size(), qsizetype{pixmap.width} * pixmap.height * 4);
    }

    // The host's click opens the panel at the pointer, as with Qt's icon.
    const QPoint pointer(260, 180);
    QCursor::setPos(pointer);
    ASSERT_TRUE(watcher_->activate(item, pointer.x(), pointer.y()));
    ASSERT_TRUE(
        spinUntil([this] { return tray().panel() != nullptr && tray().panel()->isVisible(); }, 20000));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(tray().panel()->geometry()));

    // A watcher that restarts (the panel crashed, the session's shell reloaded) learns of the item.
    watcher_.reset();
    // The old watcher was destroyed first, since startWatcher() builds the new one before its
    // assignment drops the old. The new list can then fill only by a fresh registration.
    ASSERT_TRUE(startWatcher());
    EXPECT_TRUE(spinUntil([this] { return !watcher_->items().isEmpty(); }, 20000));
}

TEST_F(AppTrayTest, TheTooltipFollowsTheStateAndTheIconIsDrawnOnlyOnChange) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::x11);
        return;
    }
    ASSERT_TRUE(startWatcher());
    launch();
    ASSERT_TRUE(spinUntil([this] { return tray().icon() != nullptr; }, 20000));
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Corvel"));
    AppBootstrap& record = process_->app()->bootstrap();
    record.recordingStatusModel->setState(RecordingState::recording);
    // One second short of the hour: 59 * 60 + 59 = 3599, shown without an hours field. The next
    // update crosses into the longer form.
    record.recordingTimerModel->update(3599);
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Corvel 59:59"));
    // Counted after the change to recording, so only the timer's update lies between the two
    // readings.
    const int draws = tray().iconDraws();
    record.recordingTimerModel->update(3600);
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Corvel 1:00:00"));
    EXPECT_EQ(tray().iconDraws(), draws) << "a new second changes the text only";

    // The context menu: open, check for updates (off while the updater refuses), quit.
    const QList<QAction*> rows = tray().contextMenu().actions();
    // The texts are read anew on each call, but from the actions fetched once above. The menu must
    // therefore retitle its actions when the language changes; replacing them would leave this
    // list stale.
    const auto texts = [&rows] {
        QStringList shown;
        for (const QAction* row : rows) {
            if (!row->isSeparator()) {
                shown.append(row->text());
            }
        }
        return shown;
    };
    const QStringList english{QStringLiteral("Open Corvel"), QStringLiteral("Check for Updates…"),
                              QStringLiteral("Quit Corvel")};
    // Set explicitly, so the expected texts do not depend on the language of the machine.
    record.appPreferencesModel->setAppLanguage(AppLanguage::English);
    EXPECT_EQ(texts(), english);
    // They follow a change of the app language at once, as every other view does.
    record.appPreferencesModel->setAppLanguage(AppLanguage::Indonesian);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Buka Corvel"), QStringLiteral("Periksa Pembaruan…"),
                                    QStringLiteral("Keluar dari Corvel")}));
    record.appPreferencesModel->setAppLanguage(AppLanguage::English);
    EXPECT_EQ(texts(), english);
    // Emitted by hand to run what the menu does on opening, without a popup that would grab input.
    Q_EMIT tray().contextMenu().aboutToShow();
    EXPECT_FALSE(rows.at(1)->isEnabled()) << "no update feed: the updater refuses";
    // The quit row asks; the process's quit path is not run here.
    QObject::disconnect(process_->shell(), &AppShell::quitRequested, process_.get(), nullptr);
    bool quitAsked = false;
    QObject::connect(&tray(), &AppTray::quitRequested, &tray(), [&quitAsked] { quitAsked = true; });
    rows.last()->trigger();
    EXPECT_TRUE(quitAsked);
}

} // namespace
} // namespace corvel
