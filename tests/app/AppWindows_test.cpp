/*
 * Runs the app's process on a test X server and follows its notes window from launch to closing
 * and reopening. The first test records the start marks the process writes, checks their order and
 * fields, then closes the window and expects the app to stay in the tray. The second leaves the
 * window in one of three states and starts the real app binary as a second process, which must
 * hand its launch to the running one and exit. Both sides need this process's event loop, so each
 * wait spins it instead of blocking.
 */
#include "AppChildRun.h"
#include "AppTestPlaces.h"

#include "app/AppProcess.h"
#include "app/AppTray.h"
#include "foundation/AppInfo.h"
#include "support/Coro.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::AppChildScreen;
using test::AppTestPlaces;
using test::inAppChild;
using test::runCurrentTestInAppChild;
using test::spinUntil;

// The app's process as `main` runs it, over temporary places, inside this test program.
class AppWindowsTest : public ::testing::Test {
protected:
    // The desktop's panel, where the app's icon goes: a closed window leaves the app there.
    void startTray() {
        // The watcher must run before the process begins, so that the tray finds a host at its
        // first attempt and does not have to wait for one.
        watcher_ = std::make_unique<test::FakeStatusNotifierWatcher>(QStringLiteral("windows-watcher"));
        ASSERT_TRUE(watcher_->start());
    }

    void launch() {
        startTray();
        // Qt would otherwise end the application when the last window closes, which the tests do
        // on purpose.
        QApplication::setQuitOnLastWindowClosed(false);
        AppProcess::Options options;
        options.applicationID = AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app"));
        options.inputs = places_.inputs();
        process_ = std::make_unique<AppProcess>(std::move(options));
        process_->begin();
        ASSERT_TRUE(spinUntil([this] { return process_->shell() != nullptr; }, 60000))
            << "the app did not start";
    }

    // Counts by object name over the application's top-level widgets. The shell's notesWindow()
    // returns a single pointer and could not reveal a second window, or one that the shell has let
    // go but that still exists.
    static int notesWindowCount() {
        int count = 0;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String(MeetingNotesWindow::kIdentifier)) {
                ++count;
            }
        }
        return count;
    }

    void TearDown() override {
        process_.reset();
        // Runs the loop for 200 ms between the two resets, so that events left over from the
        // process are handled while the watcher still exists.
        spinUntil([] { return false; }, 200);
        watcher_.reset();
    }

    AppTestPlaces places_;
    std::unique_ptr<test::FakeStatusNotifierWatcher> watcher_;
    std::unique_ptr<AppProcess> process_;
};

TEST_F(AppWindowsTest, TheWindowOpensATurnAfterLaunchAndClosingItKeepsTheApp) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::x11);
        return;
    }
    // Repeats the steps of launch() because the marks have to be in the options, and the started
    // signal connected, before begin().
    startTray();
    QApplication::setQuitOnLastWindowClosed(false);
    AppProcess::Options options;
    options.applicationID = AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app"));
    options.inputs = places_.inputs();
    QList<QByteArray> marks;
    options.marks = std::make_unique<StartMarks>([&marks](const QByteArray& line) { marks.append(line); });
    process_ = std::make_unique<AppProcess>(std::move(options));
    // Starts as true, so the check below also fails if the started signal never comes.
    bool windowAtStart = true;
    QObject::connect(process_.get(), &AppProcess::started, process_.get(),
                     [this, &windowAtStart] { windowAtStart = process_->shell()->notesWindow() != nullptr; });
    process_->begin();
    ASSERT_TRUE(spinUntil([this] { return process_->shell() != nullptr; }, 60000));
    EXPECT_FALSE(windowAtStart) << "the window waits for a later turn of the loop";

    ASSERT_TRUE(spinUntil([this] { return process_->shell()->notesWindow() != nullptr; }, 10000));
    MeetingNotesWindow* const window = process_->shell()->notesWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    EXPECT_EQ(window->size(), QSize(MeetingNotesWindow::kDefaultWidth, MeetingNotesWindow::kDefaultHeight));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Meeting Notes"));
    EXPECT_NE(process_->app()->windowEnvironment().reduceMotion, nullptr)
        << "the window's views follow the desktop's motion setting";

    // The benchmark marks: the first paint, then the first paint with content (the sign-in wall of
    // this signed-out profile, once the session check is over), with the longest turn until then.
    ASSERT_TRUE(spinUntil([&] { return process_->marks()->hasMarkedPopulatedPaint(); }, 60000));
    ASSERT_GE(marks.size(), 2);
    EXPECT_TRUE(marks.at(0).startsWith("corvel-mark first_paint mono_ns=")) << marks.at(0).toStdString();
    // Six fields separated by spaces: the prefix, the mark's name, mono_ns=, shows=, notes= and
    // longest_turn_ms=. A field added to the line shifts these indexes and fails the size check
    // first.
    const QList<QByteArray> populated = marks.at(1).trimmed().split(' ');
    ASSERT_EQ(populated.size(), 6) << marks.at(1).toStdString();
    EXPECT_EQ(populated.at(1), "first_populated_paint");
    // mid(8) skips the eight characters of "mono_ns=". In the first mark the time is the last
    // field, so it is what follows the last equals sign. Equal times pass, since one paint may be
    // both the first and the first with content.
    EXPECT_GE(populated.at(2).mid(8).toLongLong(), marks.at(0).trimmed().split('=').last().toLongLong());
    EXPECT_EQ(populated.at(3), "shows=wall");
    EXPECT_EQ(populated.at(4), "notes=0");
    EXPECT_TRUE(populated.at(5).startsWith("longest_turn_ms="));
    EXPECT_GT(populated.at(5).mid(16).toDouble(), 0.0);
    // The faces' first use is paid on the turns after the window painted, not in a page's first frame.
    EXPECT_TRUE(spinUntil([this] { return process_->shell()->firstUseWarmUp().isFinished(); }, 30000));

    // After it, about once a second, the turns that ended since the line before and the longest of
    // them. The loop waits between the ticks, so each tick is a turn of its own.
    const auto turnsLine = [&marks]() -> QByteArray {
        for (const QByteArray& line : marks) {
            if (line.startsWith("corvel-mark turns ")) {
                return line;
            }
        }
        return {};
    };
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!turnsLine().isEmpty()) {
            loop.quit();
        }
    });
    // A tick each 50 ms gives about twenty turns a second; the check below asks for only two,
    // which leaves room for a slow machine.
    tick.start(50);
    // Ends the wait if no line comes. The line is then empty, and the check for six fields reports
    // it.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const QList<QByteArray> turns = turnsLine().trimmed().split(' ');
    ASSERT_EQ(turns.size(), 6) << turnsLine().toStdString();
    EXPECT_TRUE(turns.at(3).startsWith("count=")) << turnsLine().toStdString();
    // mid(6) skips "count=", and mid(11) below skips "longest_ms=". The third field, at index 2,
    // is not checked.
    EXPECT_GE(turns.at(3).mid(6).toInt(), 2) << "the ticks of a second are turns of their own";
    EXPECT_TRUE(turns.at(4).startsWith("longest_ms=")) << turnsLine().toStdString();
    EXPECT_GT(turns.at(4).mid(11).toDouble(), 0.0);
    EXPECT_TRUE(turns.at(5).startsWith("longest_cpu_ms=")) << turnsLine().toStdString();

    // The close is meant to happen with the icon in place, so wait until the tray has its host.
    ASSERT_TRUE(spinUntil([this] { return process_->shell()->tray()->hasHost(); }, 10000));
    window->close();
    EXPECT_FALSE(process_->isQuitting());
    ASSERT_TRUE(spinUntil([this] { return process_->shell()->notesWindow() == nullptr; }, 10000))
        << "a closed window is deleted";
    // Gives a quit that the close might have queued the time to show before the app is checked.
    spinUntil([] { return false; }, 200);
    EXPECT_NE(process_->shell(), nullptr) << "the app runs on in the tray";
    EXPECT_NE(process_->shell()->tray(), nullptr);
    EXPECT_EQ(notesWindowCount(), 0);
}

// Where the user left the window before launching the app again.
enum class LeftAs { minimised, closed, behindAnotherWindow };

// AppWindowsTest is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AppWindowsReopenTest : public AppWindowsTest, public ::testing::WithParamInterface<LeftAs> {};

TEST_P(AppWindowsReopenTest, ASecondLaunchBringsTheOneWindowBackInFront) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::x11);
        return;
    }
    launch();
    ASSERT_TRUE(spinUntil([this] { return process_->shell()->notesWindow() != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(process_->shell()->notesWindow(), 60000));

    // Another window lies on top. The X input focus is not checked: every test of a run shares the
    // one X server, and without a window manager nobody arbitrates the focus between them.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(320, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, 60000));
    MeetingNotesWindow* const window = process_->shell()->notesWindow();
    switch (GetParam()) {
    case LeftAs::minimised:
        // The flag is added to the present state, so a maximised window would stay maximised
        // beneath it.
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        break;
    case LeftAs::closed:
        ASSERT_TRUE(spinUntil([this] { return process_->shell()->tray()->hasHost(); }, 10000));
        window->close();
        // From here on `window` points to a deleted object. The checks at the end therefore ask
        // the shell for its window again.
        ASSERT_TRUE(spinUntil([this] { return process_->shell()->notesWindow() == nullptr; }, 10000));
        break;
    case LeftAs::behindAnotherWindow:
        break;
    }
    // Done for each of the three cases, and it is the whole setup of behindAnotherWindow.
    other.raise();
    other.activateWindow();

    // The launcher's activation token reaches the running app, which uses it only on Wayland.
    QString tokenTaken;
    QObject::connect(process_.get(), &AppProcess::activationTokenTaken, process_.get(),
                     [&tokenTaken](const QString& token, bool kept) {
                         tokenTaken = token;
                         EXPECT_FALSE(kept) << "not on X";
                     });
    QProcess secondLaunch;
    // Setting an environment replaces the inherited one entirely. The copy keeps what the second
    // launch needs to run on the same display and session, and adds only the token.
    QProcessEnvironment launchEnvironment = QProcessEnvironment::systemEnvironment();
    launchEnvironment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("launcher-token"));
    secondLaunch.setProcessEnvironment(launchEnvironment);
    // start() returns without waiting. A blocking waitForFinished() would keep this process from
    // answering the launch that it is waiting for.
    secondLaunch.start(QStringLiteral(CORVEL_APP_BINARY), QStringList());
    // This process answers the forwarded activation meanwhile.
    ASSERT_TRUE(spinUntil([&] { return secondLaunch.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(secondLaunch.exitCode(), 0) << secondLaunch.readAllStandardError().toStdString();

    ASSERT_TRUE(spinUntil(
        [this] {
            // Asked again on each pass: after a close the window is a new object and is null until
            // it has been made. Exposure is checked as well, because isVisible() stays true for a
            // minimised window.
            const MeetingNotesWindow* shown = process_->shell()->notesWindow();
            return shown != nullptr && shown->isVisible() && shown->windowHandle()->isExposed();
        },
        60000));
    const MeetingNotesWindow* const shown = process_->shell()->notesWindow();
    // The widget and its native window each keep a state, and both must have left minimised.
    EXPECT_FALSE(shown->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(shown->windowHandle()->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(notesWindowCount(), 1) << "never a second window";
    EXPECT_EQ(tokenTaken, QStringLiteral("launcher-token"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AppWindowsReopenTest,
                         ::testing::Values(LeftAs::minimised, LeftAs::closed, LeftAs::behindAnotherWindow),
                         [](const auto& generated) {
                             // The names become part of the test names, which must be unique and
                             // not empty; a new value of LeftAs needs a case here.
                             switch (generated.param) {
                             case LeftAs::minimised:
                                 return std::string("minimised");
                             case LeftAs::closed:
                                 return std::string("closed");
                             case LeftAs::behindAnotherWindow:
                                 return std::string("behindAnotherWindow");
                             }
                             return std::string();
                         });

} // namespace
} // namespace corvel
