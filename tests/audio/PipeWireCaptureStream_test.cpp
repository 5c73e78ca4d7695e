/*
 * Checks that a capture stream reports itself started only when audio arrives, not when it is
 * merely connected or linked. One test runs a private daemon where no links are made; the other
 * uses the managed test graph with one source that flows and one that stays idle. Both build a
 * stream with a start limit, read the status of `start()` and compare it with the count of
 * deliveries. The environment variable naming the runtime folder is process-wide, so the object
 * that sets it has to outlive the connection.
 */
#include "audio/PipeWireTestGraph.h"
#include "platform/pipewire/PipeWireCaptureStream.h"
#include "platform/pipewire/PipeWireConnection.h"
#include "support/Coro.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>

using corvel::PipeWireCaptureStream;
using corvel::PipeWireConnection;
using corvel::test::spinUntil;

namespace {

// A PipeWire daemon of the test's own, in its own runtime folder, with no session manager: nothing
// ever links a stream to a node. libpipewire is pointed at it while this lives.
class UnmanagedPipeWire {
public:
    UnmanagedPipeWire()
        : saved_(qgetenv("PIPEWIRE_RUNTIME_DIR")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
        // libpipewire prefers this variable to `XDG_RUNTIME_DIR`, so an inherited value would send
        // the daemon to another folder than the one watched below.
        environment.remove(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
        daemon_.setProcessEnvironment(environment);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("pipewire"), {});
        const QString socket = folder_.path() + QStringLiteral("/pipewire-0");
        // A started process is not yet a listening one; the socket file shows that clients can
        // connect.
        running_ = daemon_.waitForStarted() && spinUntil([&] { return QFileInfo::exists(socket); });
        qputenv("PIPEWIRE_RUNTIME_DIR", folder_.path().toUtf8());
    }
    ~UnmanagedPipeWire() {
        if (saved_.isEmpty()) {
            qunsetenv("PIPEWIRE_RUNTIME_DIR");
        } else {
            qputenv("PIPEWIRE_RUNTIME_DIR", saved_);
        }
        // The daemon gets ten seconds to end on its own before it is killed, and is waited for
        // either way, so it is gone before the members are destroyed.
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }
    UnmanagedPipeWire(const UnmanagedPipeWire&) = delete;
    UnmanagedPipeWire& operator=(const UnmanagedPipeWire&) = delete;

    bool isRunning() const { return running_; }

private:
    QByteArray saved_;
    // Declared before `daemon_`, so the folder exists when the daemon starts and is removed after
    // the process object is gone.
    QTemporaryDir folder_;
    QProcess daemon_;
    bool running_ = false;
};

TEST(PipeWireCaptureStream, AStreamNobodyLinksIsNotReportedStarted) {
    if (QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty()) {
        GTEST_SKIP() << "no pipewire daemon on this machine";
    }
    // Declared ahead of the connection, so the connection closes while its daemon still runs.
    UnmanagedPipeWire daemon;
    ASSERT_TRUE(daemon.isRunning());
    int error = 0;
    const std::unique_ptr<PipeWireConnection> connection = PipeWireConnection::connect(&error);
    ASSERT_NE(connection, nullptr) << "error " << error;

    // Atomic, so the callback may raise it from another thread while the test reads it.
    std::atomic<int> deliveries{0};
    for (const PipeWireCaptureStream::Target target :
         {PipeWireCaptureStream::Target::source, PipeWireCaptureStream::Target::outputMonitor}) {
        PipeWireCaptureStream stream(
            *connection, target, QString(), 48000, 1, [&](std::span<const std::byte>) { ++deliveries; },
            [](const QString&) {}, std::chrono::milliseconds(500));
        // With nobody to link the stream, `start()` uses up its 500 ms and returns the negative
        // errno value.
        EXPECT_EQ(stream.start(), -ETIMEDOUT) << "connected is not linked";
        stream.stop();
    }
    EXPECT_EQ(deliveries.load(), 0);
}

TEST(PipeWireCaptureStream, OnAManagedGraphAStreamIsStartedOnlyOnceAudioFlows) {
    // Kept for the whole test: libpipewire here and the `pw-cli` and `pw-dump` children all find
    // the graph through the variable it sets.
    const corvel::test::PipeWireRuntime runtime;
    ASSERT_FALSE(runtime.folder().isEmpty()) << "the test services' PipeWire is not running";
    // Two sources the session manager links a capture to: an ordinary one, and a passive one, whose
    // links never set the graph running, so a stream on it is linked yet never delivers.
    const corvel::test::PipeWireTestNode running(QStringLiteral("corvel_running_source"),
                                                 QStringLiteral("Audio/Source/Virtual"));
    const corvel::test::PipeWireTestNode idle(QStringLiteral("corvel_idle_source"),
                                              QStringLiteral("Audio/Source/Virtual"),
                                              QStringLiteral("node.passive=true"));
    ASSERT_TRUE(running.exists());
    ASSERT_TRUE(idle.exists());
    int error = 0;
    const std::unique_ptr<PipeWireConnection> connection = PipeWireConnection::connect(&error);
    ASSERT_NE(connection, nullptr) << "error " << error;

    struct Case {
        QString target;
        bool flows;
    };
    for (const Case& target : {Case{QStringLiteral("corvel_running_source"), true},
                               Case{QStringLiteral("corvel_idle_source"), false}}) {
        SCOPED_TRACE(target.target.toStdString());
        std::atomic<int> deliveries{0};
        PipeWireCaptureStream stream(
            *connection, PipeWireCaptureStream::Target::source, target.target, 48000, 1,
            [&](std::span<const std::byte>) { ++deliveries; }, [](const QString&) {},
            std::chrono::milliseconds(3000));
        const int status = stream.start();
        if (target.flows) {
            EXPECT_EQ(status, 0);
            // The graph is looked at before waiting for deliveries, so the link has to be there
            // when `start()` returns, not some time later.
            EXPECT_TRUE(corvel::test::PipeWireGraph::now().recordedFrom(target.target))
                << "linked by the time it reports started";
            EXPECT_TRUE(spinUntil([&] { return deliveries.load() > 0; }));
        } else {
            EXPECT_EQ(status, -ETIMEDOUT) << "connected, even linked, is not started";
            EXPECT_EQ(deliveries.load(), 0);
            // Checked ahead of `stop()`, so it is the failed start itself that must have removed
            // the node. The wait allows for the graph taking a moment to show it.
            EXPECT_TRUE(spinUntil([] {
                return corvel::test::PipeWireGraph::now().recordingStreams().isEmpty();
            })) << "a start that failed leaves no node behind";
        }
        // Called after a failed start as well as a good one; in both cases no recording stream may
        // remain, or the next case would see it in the graph.
        stream.stop();
        EXPECT_TRUE(
            spinUntil([] { return corvel::test::PipeWireGraph::now().recordingStreams().isEmpty(); }));
    }
}

} // namespace
