#include "AppChildRun.h"
#include "AppTestPlaces.h"

#include "app/AppProcess.h"
#include "app/AppTray.h"
#include "foundation/AppInfo.h"
#include "support/Coro.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::AppChildScreen;
using test::inAppChild;
using test::runCurrentTestInAppChild;
using test::spinUntil;

// The app's process as `main` runs it, in a child on a session bus of its own, with or without a
// tray watcher standing in for the desktop's panel.
class AppQuitTest : public ::testing::TestWithParam<bool> {
protected:
    bool withTray() const { return GetParam(); }

    // Starts the app (after the watcher, when the desktop has one) and waits for its window, active.
    void launch() {
        if (withTray()) {
            watcher_ = std::make_unique<test::FakeStatusNotifierWatcher>(QStringLiteral("quit-watcher"));
            ASSERT_TRUE(watcher_->start());
        }
        QApplication::setQuitOnLastWindowClosed(false);
        AppProcess::Options options;
        options.applicationID = AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app"));
        options.inputs = places_.inputs();
        process_ = std::make_unique<AppProcess>(std::move(options));
        process_->begin();
        ASSERT_TRUE(spinUntil([this] { return process_->shell() != nullptr; }, 60000))
            << "the app did not start";
        if (withTray()) {
            ASSERT_TRUE(spinUntil([this] { return process_->shell()->tray()->hasHost(); }, 20000))
                << "the tray sees the watcher";
        }
        ASSERT_TRUE(spinUntil([this] { return process_->shell()->notesWindow() != nullptr; }, 10000));
        window_ = process_->shell()->notesWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_, 60000));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_, 60000));
    }

    // Runs `act` inside the application's own loop, as `main` runs it; the loop's exit code, or -1
    // when the app did not end it within a minute.
    static int runMainLoop(const std::function<void()>& act) {
        QTimer::singleShot(0, qApp, act);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        limit.start(60000);
        return QApplication::exec();
    }

    void TearDown() override {
        process_.reset();
        watcher_.reset();
    }

    test::AppTestPlaces places_;
    std::unique_ptr<test::FakeStatusNotifierWatcher> watcher_;
    std::unique_ptr<AppProcess> process_;
    QPointer<MeetingNotesWindow> window_;
};

TEST_P(AppQuitTest, CtrlQInTheWindowQuits) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::offscreen);
        return;
    }
    launch();
    const int status = runMainLoop([this] { QTest::keyClick(window_, Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(status, 0) << "the quit path ends the loop";
    EXPECT_TRUE(process_->isQuitting());
    EXPECT_EQ(process_->app(), nullptr) << "the quit path tore the app down";
}

// With a tray, a closed window leaves the app there; with none, nothing would be left on screen to get
// back to it, so closing the window while nothing records quits.
TEST_P(AppQuitTest, ClosingTheWindowQuitsOnlyWithoutATray) {
    if (!inAppChild()) {
        runCurrentTestInAppChild(AppChildScreen::offscreen);
        return;
    }
    launch();
    if (withTray()) {
        window_->close();
        EXPECT_FALSE(process_->isQuitting()) << "the app runs on in the tray";
        ASSERT_TRUE(spinUntil([this] { return process_->shell()->notesWindow() == nullptr; }, 10000));
        EXPECT_NE(process_->app(), nullptr);
        return;
    }
    const int status = runMainLoop([this] { window_->close(); });
    EXPECT_EQ(status, 0) << "closing the window ends the app's loop, and so the process";
    EXPECT_EQ(process_->app(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Desktops, AppQuitTest, ::testing::Bool(), [](const auto& generated) {
    return generated.param ? std::string("withATray") : std::string("withoutATray");
});

} // namespace
} // namespace corvel
