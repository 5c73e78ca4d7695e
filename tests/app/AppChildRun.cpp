/*
 * Runs a test a second time in a process of its own. The same test body serves both sides: where
 * inAppChild() is false it calls runCurrentTestInAppChild(), and in the child it does the real
 * work, so the marker in the environment keeps a child from starting another. The child is this
 * same program under dbus-run-session, filtered to the one test, and its exit code and printed
 * summary decide the outcome.
 */
#include "AppChildRun.h"

#include "support/PrivateXServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

constexpr char kChildMarker[] = "CORVEL_APP_TEST_CHILD";

} // namespace

bool inAppChild() {
    // The marker's presence is what counts; its value is not read.
    return qEnvironmentVariableIsSet(kChildMarker);
}

void runCurrentTestInAppChild(AppChildScreen screen) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
    // A server of the child's own: another test program's window must not cover this one's.
    PrivateXServer xServer;
    // The server object is declared outside this branch so that it lives until the child has
    // finished.
    if (screen == AppChildScreen::x11) {
        if (qEnvironmentVariableIsEmpty("CORVEL_TEST_DISPLAY")) {
            // A skip, like a failed ASSERT, returns from this function alone; the calling test
            // goes on with whatever follows the call.
            GTEST_SKIP() << "no test X server (CORVEL_TEST_DISPLAY); run through scripts/test";
        }
        ASSERT_TRUE(xServer.start()) << xServer.log().toStdString();
        const QString display = xServer.display();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        // libxkbcommon-x11 hands strndup a bounded buffer without a terminating zero, which is
        // allowed; AddressSanitizer's strict string checks report it when Qt connects to an X server.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
            // Added at the end because a later sanitizer option overrides an earlier one of the
            // same name.
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                   QStringLiteral(":strict_string_checks=0"));
        }
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // This is null when no test is running, so the function must be called from within a test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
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
        // Lets the killed process end before its remaining output is read and the QProcess is
        // destroyed.
        child.waitForFinished();
        FAIL() << "the child run did not finish: " << child.readAll().toStdString();
    }
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is not enough: GoogleTest also returns 0 when the filter matches nothing or
    // the test is skipped, and then reports 0 tests passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace corvel::test
