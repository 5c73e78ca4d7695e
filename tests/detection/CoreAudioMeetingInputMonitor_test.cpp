/*
 * Runs the meeting input monitor against a private sound server with real recording clients and
 * checks which processes it reports as starting or stopping to record. The monitor polls on its
 * own thread and its callback fills a locked list, which the tests read from the main thread.
 * Tests wait for a number of reports or of completed passes instead of sleeping for a guessed
 * time. To prove that something is not reported, they first let further passes go by.
 */
#include "DetectionSoundServer.h"
#include "RecordingClient.h"

#include "detection/CoreAudioMeetingInputMonitor.h"
#include "detection/MeetingDetectionCatalog.h"
#include "detection/MeetingInputProcessReader.h"

#include "platform/pulse/PulseConnection.h"
#include "support/Coro.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

using namespace corvel;
using namespace corvel::test;

namespace {

// Upper bound for each wait. A wait ends as soon as its condition holds, so a large value costs
// time just when a test fails.
constexpr int kGenerousMs = 30000;

const MeetingDetectionApp kZoom = MeetingDetectionCatalog::app(QStringLiteral("us.zoom.xos")).value();
const MeetingDetectionApp kSlack = MeetingDetectionCatalog::app(QStringLiteral("slack")).value();

// What the monitor reported, from its own thread.
class Reports {
public:
    void add(const MeetingDetectionProcessState& state) {
        const std::lock_guard lock(mutex_);
        states_.push_back(state);
    }
    // Returns a copy taken under the lock, so a test can sort or compare it while the monitor goes
    // on adding.
    std::vector<MeetingDetectionProcessState> all() const {
        const std::lock_guard lock(mutex_);
        return states_;
    }
    std::size_t size() const { return all().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<MeetingDetectionProcessState> states_;
};

class MeetingInputMonitorTest : public ::testing::Test {
protected:
    // The server must run before the monitor is started, and the callback is set before then too,
    // so no report can be missed. The tests start the monitor themselves, since some need a client
    // to be recording already.
    void SetUp() override {
        ASSERT_TRUE(DetectionSoundServer::start(server_)) << server_.daemonLog().toStdString();
        monitor_ = std::make_unique<CoreAudioMeetingInputMonitor>();
        monitor_->setOnProcessInputChange(
            [this](const MeetingDetectionProcessState& state) { reports_.add(state); });
    }
    // Ends the monitor while the list its callback writes to and the server still exist.
    void TearDown() override { monitor_.reset(); }

    QString microphone() const { return QString::fromLatin1(DetectionSoundServer::kMicrophone); }
    QString folder() const { return server_.scratch(QStringLiteral("bin")); }

    // Starts the monitor and waits until its baseline pass has run.
    void startMonitor() {
        monitor_->start();
        // The first pass records who is already recording without reporting it. A client started
        // before that pass ends could be taken into the baseline and its start would go
        // unreported.
        ASSERT_TRUE(spinUntil([&] { return monitor_->completedPassCount() >= 1; }, kGenerousMs));
    }

    // Lets the monitor poll `polls` more times, so what it has not reported by then it never will.
    void letPoll(int polls) {
        // The target counts from the passes completed now. One pass may already be under way and
        // have looked at the server earlier, which is why callers ask for two.
        const int target = monitor_->completedPassCount() + polls;
        ASSERT_TRUE(spinUntil([&] { return monitor_->completedPassCount() >= target; }, kGenerousMs));
    }

    // Waits until the server lists this many recording streams.
    bool serverListsStreams(std::size_t count) {
        int error = 0;
        // Uses a connection of its own, so the answer does not depend on the monitor under test.
        auto connection = PulseConnection::connect(QStringLiteral("detection test"), &error);
        if (!connection) {
            return false;
        }
        return spinUntil(
            [&] {
                // A failed query gives no list and counts as not there yet, so the wait goes on.
                // Streams are counted whatever application or source they belong to.
                const auto outputs = connection->sourceOutputs();
                return outputs && outputs->size() == count;
            },
            kGenerousMs);
    }

    bool reportsReach(std::size_t count) {
        // More reports than asked for also satisfy this. Tests that need an exact number poll a
        // little longer and then compare the whole list.
        return spinUntil([&] { return reports_.size() >= count; }, kGenerousMs);
    }

    PrivatePulseServer server_;
    Reports reports_;
    std::unique_ptr<CoreAudioMeetingInputMonitor> monitor_;
};

} // namespace

TEST_F(MeetingInputMonitorTest, ARecorderFromBeforeTheStartIsOnlyReportedWhenItQuits) {
    auto zoom = RecordingClient::pacat(folder(), QStringLiteral("zoom"), microphone());
    // Without this wait the client might connect after the baseline pass and be reported as a new
    // recorder.
    ASSERT_TRUE(serverListsStreams(1));
    startMonitor();
    letPoll(2);
    EXPECT_TRUE(reports_.all().empty()) << "the baseline stays silent";

    // The pid is read while the client is still running, as it is needed after the quit.
    const qint32 pid = zoom->pid();
    zoom->quit();
    ASSERT_TRUE(reportsReach(1));
    letPoll(2);
    // The stop is reported although no start was: the baseline remembers the process silently.
    EXPECT_EQ(reports_.all(), (std::vector<MeetingDetectionProcessState>{{kZoom, pid, false}}));
}

TEST_F(MeetingInputMonitorTest, ACallAfterTheStartReportsEachEdgeOnce) {
    startMonitor();
    // Capturing begins before the client starts, so the log line cannot come too early to be seen.
    LogCapture log;
    auto zoom = RecordingClient::pacat(folder(), QStringLiteral("zoom"), microphone());
    const qint32 zoomPid = zoom->pid();
    ASSERT_TRUE(reportsReach(1));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Meeting detection new active process bundle=us.zoom.xos pid=%1").arg(zoomPid)));
    zoom->quit();
    // Every change is awaited before the next one is made. A cork and uncork between two polls
    // would look like no change, and the expected pairs would be missing.
    ASSERT_TRUE(reportsReach(2));

    // The Flatpak id as the stream's application id; corked is not recording.
    auto flatpak = RecordingClient::helper(microphone(), {QStringLiteral("application.id=us.zoom.Zoom")});
    const qint32 pid = flatpak->pid();
    ASSERT_TRUE(reportsReach(3));
    flatpak->cork();
    ASSERT_TRUE(reportsReach(4));
    flatpak->uncork();
    ASSERT_TRUE(reportsReach(5));
    flatpak->quit();
    ASSERT_TRUE(reportsReach(6));
    letPoll(2);
    // The corked client keeps its pid, so its second start is told apart by position in the list
    // and not by process.
    EXPECT_EQ(reports_.all(), (std::vector<MeetingDetectionProcessState>{{kZoom, zoomPid, true},
                                                                         {kZoom, zoomPid, false},
                                                                         {kZoom, pid, true},
                                                                         {kZoom, pid, false},
                                                                         {kZoom, pid, true},
                                                                         {kZoom, pid, false}}));
}

TEST_F(MeetingInputMonitorTest, TwoRecordersOfOneAppAreTwoPidsAndOtherStreamsAreNothing) {
    startMonitor();
    auto unknown = RecordingClient::pacat(folder(), QStringLiteral("pacat"), microphone());
    auto speakers = RecordingClient::pacat(folder(), QStringLiteral("zoom"),
                                           QString::fromLatin1(DetectionSoundServer::kSinkMonitor));
    auto named = RecordingClient::helper(microphone(), {QStringLiteral("application.name=Zoom Meeting")});
    // Silence proves something just when the server already lists all three streams.
    ASSERT_TRUE(serverListsStreams(3));
    letPoll(2);
    EXPECT_TRUE(reports_.all().empty()) << "an unknown binary, a display name or the speakers are no call";

    // The unrelated streams are still open here, so they must not disturb the detection of the two
    // real recorders either.
    auto first = RecordingClient::pacat(folder(), QStringLiteral("zoom"), microphone());
    auto second = RecordingClient::helper(microphone(), {QStringLiteral("application.id=us.zoom.Zoom")});
    ASSERT_TRUE(reportsReach(2));
    letPoll(2);
    auto reports = reports_.all();
    // Both clients may turn up in the same pass or in either order, so both lists are sorted
    // before they are compared.
    std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    std::vector<MeetingDetectionProcessState> expected{{kZoom, first->pid(), true},
                                                       {kZoom, second->pid(), true}};
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    EXPECT_EQ(reports, expected);
}

TEST_F(MeetingInputMonitorTest, TwoSandboxedAppsWithTheSameInnerPidAreTwoProcesses) {
    startMonitor();
    // Each sandbox numbers its own processes: both clients claim pid 2.
    auto zoom = RecordingClient::helper(microphone(), {QStringLiteral("application.id=us.zoom.Zoom"),
                                                       QStringLiteral("application.process.id=2")});
    auto slack = RecordingClient::helper(microphone(), {QStringLiteral("application.id=com.slack.Slack"),
                                                        QStringLiteral("application.process.id=2")});
    ASSERT_TRUE(reportsReach(2)) << "one of the two apps was merged into the other";
    letPoll(2);
    auto reports = reports_.all();
    // The pids are equal here, so the bundle identifier has to give the order.
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a.app.bundleID < b.app.bundleID; });
    std::vector<MeetingDetectionProcessState> expected{{kSlack, 2, true}, {kZoom, 2, true}};
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.app.bundleID < b.app.bundleID; });
    EXPECT_EQ(reports, expected);

    // Destroying the client ends its stream. The report must name Slack with pid 2 and leave Zoom,
    // which has the same pid, untouched.
    slack.reset();
    ASSERT_TRUE(reportsReach(3));
    EXPECT_EQ(reports_.all().back(), (MeetingDetectionProcessState{kSlack, 2, false}));
}

TEST_F(MeetingInputMonitorTest, AnUnansweredQueryIsNoDecision) {
    auto zoom = RecordingClient::pacat(folder(), QStringLiteral("zoom"), microphone());
    ASSERT_TRUE(serverListsStreams(1));
    int error = 0;
    const auto abort = std::make_shared<PulseAbort>();
    auto connection = PulseConnection::connect(QStringLiteral("detection test"), &error, abort);
    ASSERT_TRUE(connection);
    // A first read that succeeds shows that the later failure comes from the abort and not from
    // the setup.
    const auto answered = MeetingInputProcessReader::read(*connection);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->size(), 1U);
    // Every query goes unanswered now: that is no list at all, not an empty one.
    abort->fire();
    EXPECT_FALSE(connection->sourceList().has_value());
    // The client is still recording. If the missing answer were passed on as an empty list, a
    // caller would take it for a recorder that has stopped.
    EXPECT_EQ(MeetingInputProcessReader::read(*connection), std::nullopt);
}

TEST_F(MeetingInputMonitorTest, AServerRestartReportsFalseThenTrueForEachRecorderStillRunning) {
    startMonitor();
    auto zoom = RecordingClient::helper(microphone(), {QStringLiteral("application.id=us.zoom.Zoom")});
    // The portal's application id must win over the stream's own, which names an unknown
    // application here.
    auto slack = RecordingClient::helper(microphone(),
                                         {QStringLiteral("pipewire.access.portal.app_id=com.slack.Slack"),
                                          QStringLiteral("application.id=org.example.Unknown")});
    ASSERT_TRUE(reportsReach(2));
    // Losing the server counts as a stop for both recorders, which gives reports three and four.
    server_.stop();
    ASSERT_TRUE(reportsReach(4));
    ASSERT_TRUE(DetectionSoundServer::start(server_)) << server_.daemonLog().toStdString();
    // The clients keep running through the restart and record again under the same pids, which
    // brings the total to six.
    ASSERT_TRUE(reportsReach(6));
    letPoll(2);

    const auto reports = reports_.all();
    // Takes the two reports starting at `from` and sorts them by pid: the order within a pair is
    // open, but the three pairs must follow one another.
    const auto states = [&](std::size_t from) {
        std::vector<MeetingDetectionProcessState> pair(reports.begin() + static_cast<long>(from),
                                                       reports.begin() + static_cast<long>(from) + 2);
        std::sort(pair.begin(), pair.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
        return pair;
    };
    std::vector<MeetingDetectionProcessState> running{{kZoom, zoom->pid(), true},
                                                      {kSlack, slack->pid(), true}};
    std::sort(running.begin(), running.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    std::vector<MeetingDetectionProcessState> stopped = running;
    for (auto& state : stopped) {
        state.isRunningInput = false;
    }
    // Checked before the slices are taken, since states(4) reads up to the sixth report.
    ASSERT_EQ(reports.size(), 6U);
    EXPECT_EQ(states(0), running);
    EXPECT_EQ(states(2), stopped);
    EXPECT_EQ(states(4), running);
}

TEST_F(MeetingInputMonitorTest, DestroyingAStartedMonitorWhileStreamsChangeIsClean) {
    startMonitor();
    auto zoom = RecordingClient::helper(microphone(), {QStringLiteral("application.id=us.zoom.Zoom")});
    ASSERT_TRUE(reportsReach(1));
    // The cork is deliberately not awaited, so the monitor may be destroyed while the change is
    // still on its way.
    zoom->cork();
    monitor_.reset();
    zoom->uncork();
    zoom->quit();
    // Leaves time for a late callback to arrive after the monitor is gone. The test has no
    // expectation here: it passes if nothing crashes.
    QThread::msleep(200);
}

TEST_F(MeetingInputMonitorTest, GoingAwayNeverWaitsOnAFrozenSoundServer) {
    using namespace std::chrono_literals;
    // Replaces the fixture's monitor before it was started. This one has no callback, as the test
    // looks at pass counts alone.
    monitor_ =
        std::make_unique<CoreAudioMeetingInputMonitor>(CoreAudioMeetingInputMonitor::Timing{50ms, 100ms});
    startMonitor();
    const qint64 daemon = server_.processId();
    ASSERT_GT(daemon, 0);
    // A stopped process keeps its connections open but answers nothing. This differs from
    // server_.stop(), where clients notice the loss.
    ASSERT_EQ(::kill(static_cast<pid_t>(daemon), SIGSTOP), 0);
    const int before = monitor_->completedPassCount();
    // Much longer than both timings above, so a monitor that was not held up would complete
    // several passes. One is allowed, as it may have had its answers before the freeze.
    QThread::msleep(600);
    EXPECT_LE(monitor_->completedPassCount(), before + 1) << "a pass waits on the frozen server";

    // libpulse gives up on a request after 30 s: the monitor must be gone long before that.
    std::atomic<bool> gone{false};
    // The monitor is destroyed on a second thread so that the test can measure the time and still
    // wake the server if that takes too long.
    std::thread teardown([&] {
        monitor_.reset();
        gone = true;
    });
    // The result is kept and checked at the end. An assertion here could leave the test with the
    // server still frozen and the thread not joined.
    const bool goneInTime = spinUntil([&] { return gone.load(); }, 10000);
    ::kill(static_cast<pid_t>(daemon), SIGCONT);
    // The server has been resumed by now, so even a teardown that was waiting on it can finish and
    // the join returns.
    teardown.join();
    EXPECT_TRUE(goneInTime) << "the monitor waited on the frozen sound server";
}
