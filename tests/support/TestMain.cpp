// Test entry point: an application object exists for every test (coroutines resume through its event
// loop), on the offscreen platform unless a display was chosen explicitly. CORVEL_TEST_ON_X puts it on
// the test X server of scripts/services.sh (CORVEL_TEST_DISPLAY) instead; without one the program
// exits with 77, which ctest counts as skipped, rather than pass offscreen.
#include "support/PrivatePulseServer.h"

#include <QApplication>
#include <QStandardPaths>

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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("CORVEL_TEST_ON_X")) {
        const QByteArray display = qgetenv("CORVEL_TEST_DISPLAY");
        if (display.isEmpty()) {
            std::fputs("no test X server (CORVEL_TEST_DISPLAY); run through scripts/test\n", stderr);
            return kSkipped;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.com"));
    std::optional<corvel::test::PrivatePulseServer> pulse;
    if (!startOwnPulse(pulse))
        return EXIT_FAILURE;
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new ForgetShardOfThisRun); // gtest takes ownership of both
    listeners.Append(new DrainPostedEvents);
    return RUN_ALL_TESTS();
}
