// Test entry point: an application object exists for every test (coroutines resume through its event
// loop), on the offscreen platform unless a display was chosen explicitly. CORVEL_TEST_ON_X puts it on
// an X server instead: an Xvfb of the program's own where the test services offer X
// (CORVEL_TEST_DISPLAY names theirs), so no other program's window covers what this one captures;
// without test services the program exits with 77, which ctest counts as skipped, rather than pass
// offscreen.
#include "support/ActivatedNotificationServer.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivatePulseServer.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateXServer.h"
#include "support/ProgramSessionBus.h"

#include "foundation/AsyncResult.h"

#include <QApplication>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Coroutines resume through posted events. Whatever a test left queued (a cancelled sleeper resuming to
// unwind, a result delivered after the test stopped waiting) runs before the next test starts, so
// their frames finish instead of leaking into the next test or the leak report.
class DrainPostedEvents : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

// ctest runs each test program as shards chosen through the environment. Once this run has picked its
// tests, the shard variables go, so a test that starts this program again as a child for one named
// test is not filtered down to nothing by the parent's shard.
class ForgetShardOfThisRun : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
    }
};

constexpr int kSkipped = 77;
constexpr int kPoolJobsAtExitMs = 30000;
constexpr int kPoolJobsAtExitDrainPasses = 10;

// CORVEL_TEST_OWN_PULSE gives the program a PulseAudio of its own, set up like the test services'
// shared one (a null sink "test_sink" as the default output). Programs whose tests play into and
// record from the sound server can then run side by side without hearing each other's tones.
bool startOwnPulse(std::optional<corvel::test::PrivatePulseServer>& pulse) {
    if (!qEnvironmentVariableIsSet("CORVEL_TEST_OWN_PULSE") || GTEST_FLAG_GET(list_tests))
        return true;
    pulse.emplace();
    if (pulse->start({QStringLiteral("module-null-sink sink_name=test_sink rate=48000 channels=2"),
                      QStringLiteral("module-always-sink")},
                     {}, QStringLiteral("test_sink")))
        return true;
    std::fprintf(stderr, "the program's own PulseAudio did not start:\n%s\n", qPrintable(pulse->daemonLog()));
    return false;
}

// CORVEL_TEST_OWN_BUS gives the program a session bus of its own, started before the application
// object so that nothing (Qt's platform integration, libsecret, a tool a test starts) has read the
// shared bus's address yet. Tests that touch the keyring or the notification server's name then run
// beside every other program's.
bool startOwnBus(std::optional<corvel::test::PrivateSessionBus>& bus) {
    if (!qEnvironmentVariableIsSet("CORVEL_TEST_OWN_BUS") || GTEST_FLAG_GET(list_tests)) {
        return true;
    }
    bus.emplace();
    if (!bus->isRunning()) {
        std::fprintf(stderr, "the program's own session bus did not start:\n%s\n",
                     qPrintable(bus->daemonLog()));
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    qunsetenv("DBUS_STARTER_ADDRESS");
    qunsetenv("DBUS_STARTER_BUS_TYPE");
    return true;
}

// Once the application object exists: the keyring, unlocked as the shared test services unlock theirs,
// and with CORVEL_TEST_NOTIFICATION_SERVER the notification server double for the whole run.
bool startBusServices(corvel::test::PrivateSessionBus& bus,
                      std::optional<corvel::test::FakeNotificationServer>& notifications) {
    if (!bus.unlockKeyring()) {
        std::fprintf(stderr, "gnome-keyring did not start on the program's own bus:\n%s\n",
                     qPrintable(bus.daemonLog()));
        return false;
    }
    if (qEnvironmentVariableIsSet("CORVEL_TEST_NOTIFICATION_SERVER")) {
        notifications.emplace(QStringLiteral("corvel-program-notification-server"));
        if (!notifications->start()) {
            std::fputs("the notification server double did not take its name\n", stderr);
            return false;
        }
    }
    corvel::test::ProgramSessionBus::install(&bus, notifications ? &*notifications : nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (corvel::test::ActivatedNotificationServer::requested(argc, argv)) {
        return corvel::test::ActivatedNotificationServer::run(argc, argv);
    }
    std::optional<corvel::test::PrivateXServer> xServer;
    if (qEnvironmentVariableIsSet("CORVEL_TEST_ON_X")) {
        if (qEnvironmentVariableIsEmpty("CORVEL_TEST_DISPLAY")) {
            std::fputs("no test X server (CORVEL_TEST_DISPLAY); run through scripts/test\n", stderr);
            return kSkipped;
        }
        xServer.emplace();
        if (!xServer->start()) {
            std::fprintf(stderr, "the program's own X server did not start:\n%s\n",
                         qPrintable(xServer->log()));
            return EXIT_FAILURE;
        }
        // Children a test starts on X (a window in a process of its own) share this program's server.
        qputenv("CORVEL_TEST_DISPLAY", xServer->display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", xServer->display().toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<corvel::test::PrivateSessionBus> bus;
    if (!startOwnBus(bus)) {
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.com"));
    // The bus outlives the application object; the connections it handed out must not.
    const auto closeBusConnections = qScopeGuard([&bus] {
        if (bus) {
            bus->closeConnections();
        }
    });
    std::optional<corvel::test::PrivatePulseServer> pulse;
    if (!startOwnPulse(pulse))
        return EXIT_FAILURE;
    std::optional<corvel::test::FakeNotificationServer> notifications;
    if (bus && !startBusServices(*bus, notifications)) {
        return EXIT_FAILURE;
    }
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new ForgetShardOfThisRun); // gtest takes ownership of both
    listeners.Append(new DrainPostedEvents);
    const int result = RUN_ALL_TESTS();
    // A job a test left on the shared pool resumes its coroutine through the application object when it
    // ends: it must end, and its resumption run, while that object still exists.
    QThreadPool::globalInstance()->waitForDone(kPoolJobsAtExitMs);
    corvel::drainQueuedResumptions(kPoolJobsAtExitDrainPasses);
    corvel::test::ProgramSessionBus::install(nullptr, nullptr);
    return result;
}
