#include "app/MeetingNotesWindow.h"
#include "app/WindowActivation.h"
#include "foundation/AppInfo.h"
#include "platform/SingleInstance.h"
#include "support/Coro.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::runSync;
using test::spinUntil;

// The test program's application object runs on the offscreen platform, where every window state is
// only bookkeeping. Each case therefore runs again in a child copy of this program on the test
// services' X server (no window manager), with a session bus of its own so the app's bus name meets
// no other test's.
constexpr char kChildMarker[] = "CORVEL_APP_TEST_ON_X11";

bool inX11Child() {
    return qEnvironmentVariableIsSet(kChildMarker);
}

void runCurrentTestOnX11() {
    const QString display = qEnvironmentVariable("CORVEL_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "no test X server (CORVEL_TEST_DISPLAY); run through scripts/test";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    // libxkbcommon-x11 hands strndup a bounded buffer without a terminating zero, which is allowed;
    // AddressSanitizer's strict string checks report it when Qt connects to an X server.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":strict_string_checks=0"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
    ASSERT_TRUE(child.waitForStarted()) << "dbus-run-session is missing";
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        FAIL() << "the X11 run did not finish: " << child.readAll().toStdString();
    }
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Where the user left the window before launching the app again.
enum class LeftAs { minimised, closed, behindAnotherWindow };

class ReopenTest : public ::testing::TestWithParam<LeftAs> {};

TEST_P(ReopenTest, ASecondLaunchBringsTheWindowBackInFront) {
    if (!inX11Child()) {
        runCurrentTestOnX11();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app")));
    ASSERT_EQ(runSync(instance.claim()), SingleInstance::Role::primary);
    MeetingNotesWindow window;
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     [&window] { bringToFront(window); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));

    // Another window of the app lies on top. The X input focus is not checked: every test of a run
    // shares the one X server, and without a window manager nobody arbitrates the focus between them.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(320, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, 60000));
    switch (GetParam()) {
    case LeftAs::minimised:
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
        break;
    case LeftAs::closed:
        window.close();
        break;
    case LeftAs::behindAnotherWindow:
        break;
    }
    other.raise();
    other.activateWindow();

    QProcess secondLaunch;
    secondLaunch.start(QStringLiteral(CORVEL_APP_BINARY), QStringList());
    // This process answers the forwarded activation meanwhile.
    ASSERT_TRUE(spinUntil([&] { return secondLaunch.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(secondLaunch.exitCode(), 0) << secondLaunch.readAllStandardError().toStdString();

    EXPECT_TRUE(spinUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }, 60000));
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(window.windowHandle()->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReopenTest,
                         ::testing::Values(LeftAs::minimised, LeftAs::closed, LeftAs::behindAnotherWindow),
                         [](const auto& generated) {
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
