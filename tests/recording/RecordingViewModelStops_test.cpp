#include "recording/RecordingViewModelFixture.h"

#include "foundation/LocalizationSupport.h"
#include "platform/LogindPowerEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Also part of the expected stop reason, which must name the app whose meeting ended.
const MeetingDetectionApp kZoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                MeetingDetectionAppKind::meeting};

// systemd-logind on a connection of its own to the private session bus: owns its name, sends
// "PrepareForSleep" as logind does and hands out inhibitor locks as logind does, the write end of a
// pipe whose read end it keeps: the lock is held until every copy of the write end is closed.
class FakeLogind : public QDBusVirtualObject {
public:
    // QtDBus keeps connections by name for the whole process, so only one of these objects may
    // exist at a time; the destructor disconnects the name for the next test.
    FakeLogind()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {}
    // Leaves the bus before closing the read ends, which this object owns.
    ~FakeLogind() override {
        connection_.unregisterService(LogindPowerEvents::kService);
        connection_.unregisterObject(LogindPowerEvents::kPath);
        QDBusConnection::disconnectFromBus(kConnectionName);
        const std::lock_guard lock(mutex_);
        for (const int fd : readEnds_) {
            ::close(fd);
        }
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // The object is registered before the name is claimed, so a client that sees the service
    // appear can already call it. Any failed step gives false.
    bool start() {
        return connection_.isConnected() &&
               connection_.registerVirtualObject(LogindPowerEvents::kPath, this) &&
               connection_.registerService(LogindPowerEvents::kService);
    }

    // True announces a coming sleep, false the wake after it.
    void prepareForSleep(bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(
            LogindPowerEvents::kPath, LogindPowerEvents::kInterface, QStringLiteral("PrepareForSleep"));
        signal << start;
        connection_.send(signal);
    }

    // The arguments of every Inhibit call.
    QList<QVariantList> inhibitCalls() const {
        // The caller gets a copy, so it can look through the calls without holding the mutex.
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    // How many of the locks handed out are still held.
    int heldLocks() const {
        const std::lock_guard lock(mutex_);
        int held = 0;
        for (const int fd : readEnds_) {
            pollfd watch{fd, POLLIN, 0};
            // A zero timeout makes this a plain look at the pipe. Nothing is ever written to it,
            // so the only event is the hang-up after the last write end closes, which poll reports
            // even when not asked for. With two locks handed out and the first released, the calls
            // return 1 and 0, and one lock is held.
            if (::poll(&watch, 1, 0) == 0) {
                ++held; // no hang-up: some copy of the write end is still open
            }
        }
        return held;
    }

    QString introspect(const QString&) const override { return {}; }

    // Answers Inhibit only; false tells QtDBus that the message was not handled. The call and the
    // read end are stored before the reply goes out, so a client that has its lock is already
    // counted.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != LogindPowerEvents::kInterface ||
            message.member() != QLatin1String("Inhibit")) {
            return false;
        }
        int ends[2] = {-1, -1};
        // Close-on-exec keeps a started program from inheriting a write end, which would make a
        // released lock look held.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        {
            const std::lock_guard lock(mutex_);
            calls_.append(message.arguments());
            readEnds_.append(ends[0]);
        }
        // The descriptor object holds a copy of its own; ours is closed at once.
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        return true;
    }

private:
    static inline const QString kConnectionName = QStringLiteral("fake-logind");
    QDBusConnection connection_;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    QList<QVariantList> calls_;
    // Read ends of released locks stay in the list until destruction; they simply no longer count
    // as held.
    QList<int> readEnds_;
};

class RecordingViewModelStops : public test::RecordingViewModelFixture {};

// A non-recoverable error followed by a closed connection must end the recording without any call
// to stopRecording, leave a notice with the reason, and post one notification.
TEST_F(RecordingViewModelStops, ATerminalLiveFailureAnnouncesAndStops) {
    startNotifications();
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::spinUntil([this] { return route_->connectionCount() == 1; }));
    record(6.0, true);

    route_->send(
        {{QStringLiteral("type"), QStringLiteral("error")},
         {QStringLiteral("recoverable"), false},
         {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QStringLiteral("quota_exhausted")},
                                               {QStringLiteral("message"), QStringLiteral("No more")}}}});
    route_->closeWith(1011);
    ASSERT_TRUE(test::spinUntil(
        [this] {
            clock_->advance(0.1);
            return finishCalls_.size() == 1;
        },
        30000));
    ASSERT_TRUE(status_.stopNotice());
    EXPECT_TRUE(
        std::holds_alternative<RecordingStopReason::TranscriptionFailed>(status_.stopNotice()->reason.value));
    EXPECT_EQ(status_.state(), RecordingState::idle);
    ASSERT_TRUE(test::spinUntil([this] { return notificationCount() == 1; }));
    EXPECT_EQ(
        notificationServer_->notifyCalls.constFirst().summary,
        LocalizationSupport::localizedString(QStringLiteral("recording_stopped_title"), *userDefaults_));
    EXPECT_EQ(script_->stops, 1);
}

// Watches the lock from both sides: what the client believes it holds, and whether the pipe is
// really still open. The lock has to outlast the recorder's stop, but not the rest of the
// finishing.
TEST_F(RecordingViewModelStops, ASleepWaitsForTheStopThroughALogindDelayLockHeldOnlyWhileRecording) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests need the private session bus";
    FakeLogind logind;
    ASSERT_TRUE(logind.start());
    LogindPowerEvents power(QDBusConnection::sessionBus());
    ASSERT_TRUE(power.isListening());
    // Set before makeViewModel, so that the view model is built on these events and not on the
    // fixture's plain ones.
    powerEvents_ = &power;
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::spinUntil([&] { return power.holdsSleepDelay() && logind.heldLocks() == 1; }))
        << "no lock while recording";
    ASSERT_EQ(logind.inhibitCalls().size(), 1);
    const QVariantList call = logind.inhibitCalls().constFirst();
    ASSERT_EQ(call.size(), 4);
    // Inhibit takes what, who, why and mode. The first and the last are checked: the lock concerns
    // sleep, and it delays the sleep instead of blocking it.
    EXPECT_EQ(call.at(0).toString(), QStringLiteral("sleep"));
    EXPECT_EQ(call.at(3).toString(), QStringLiteral("delay"));
    record(6.0, true);

    // The sleep's stop takes a while to close the file; the lock goes only once it is closed.
    script_->stopDelay = 0.5;
    logind.prepareForSleep(true);
    // Becomes the number of completed recorder stops at the first poll that finds no lock: 1 if
    // the file was closed first, 0 if the lock went too early.
    int closedAtRelease = -1;
    bool heldWhileStopping = false;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const int held = logind.heldLocks();
            if (held == 0) {
                closedAtRelease = script_->stopsDone;
                return true;
            }
            // Proves that a poll really fell between the beginning and the end of the recorder's
            // stop while the lock was held; otherwise the order check could pass without this
            // state ever being seen.
            if (script_->stops == 1 && script_->stopsDone == 0) {
                heldWhileStopping = true;
            }
            clock_->advance(0.05);
            return false;
        },
        30000));
    EXPECT_TRUE(heldWhileStopping);
    EXPECT_EQ(closedAtRelease, 1) << "the lock went before the recorder had closed the file";
    EXPECT_FALSE(power.holdsSleepDelay());
    // Releasing the lock does not end the stop; the hand-over of the recording comes separately
    // and is awaited here.
    ASSERT_TRUE(test::spinUntil(
        [this] {
            clock_->advance(0.05);
            return finishCalls_.size() == 1;
        },
        30000));
    // Taken just before the wake, so that earlier reconciliations do not count as its answer.
    const int reconcilesBeforeWake = reconciles_;
    logind.prepareForSleep(false);
    ASSERT_TRUE(test::spinUntil([&] { return reconciles_ > reconcilesBeforeWake; }))
        << "the wake was handled";

    // A new recording takes a new lock.
    script_->stopDelay = 0;
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::spinUntil([&] { return logind.heldLocks() == 1; }));
    // Two calls but one held lock: the first pipe has hung up, and the new recording asked again.
    EXPECT_EQ(logind.inhibitCalls().size(), 2);
}

// The notice must carry the moment of the sleep signal, not the later moment at which the stop was
// complete.
TEST_F(RecordingViewModelStops, LogindSleepStopsAtTheSleepTimeAndTheWakeReconciles) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests need the private session bus";
    FakeLogind logind;
    ASSERT_TRUE(logind.start());
    LogindPowerEvents power(QDBusConnection::sessionBus());
    ASSERT_TRUE(power.isListening());
    powerEvents_ = &power;
    startNotifications();
    signIn();
    makeViewModel();
    // Waited for first, so that the start-up run cannot be taken for the one after the wake.
    ASSERT_TRUE(test::spinUntil([this] { return reconciles_ >= 1; })) << "the start-up reconciliation";
    ASSERT_TRUE(start());
    const int startupReconciles = reconciles_;
    clock_->advance(30);

    const QDateTime sleptAt = clock_->now();
    logind.prepareForSleep(true);
    // The manual clock stands still in this wait and moves only in the next one, so the recorded
    // sleep time can be compared exactly with sleptAt.
    ASSERT_TRUE(test::spinUntil([this] { return status_.stopNotice().has_value(); }));
    ASSERT_TRUE(test::spinUntil(
        [this] {
            clock_->advance(0.05);
            return finishCalls_.size() == 1;
        },
        30000));
    ASSERT_TRUE(status_.stopNotice());
    EXPECT_EQ(status_.stopNotice()->reason, RecordingStopReason::systemSleep(sleptAt));
    EXPECT_EQ(viewModel().systemWillSleepAt(), sleptAt);
    // The condition never holds, so this just lets events run for 200 ms, time for an unwanted
    // notification to show up.
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(notificationCount(), 0) << "a sleep stop posts no notification";

    logind.prepareForSleep(false);
    ASSERT_TRUE(test::spinUntil([&] { return reconciles_ > startupReconciles; }));
    // The wake finds the recording already stopped and must not stop the recorder again.
    EXPECT_EQ(script_->stops, 1);
}

// Covers a wake signal that arrives with no sleep signal before it while the recording still runs.
// It is then stopped under the sleep reason, and the reconciliation follows as after any other
// wake.
TEST_F(RecordingViewModelStops, AWakeWhileStillRecordingStopsThere) {
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    clock_->advance(30);
    // No sleep was seen since launch: the stop time is the wake time.
    const QDateTime wokeAt = clock_->now();
    test::LogCapture logs;
    const int before = reconciles_;
    Q_EMIT plainPowerEvents_.didWake();
    ASSERT_TRUE(test::spinUntil([this] { return finishCalls_.size() == 1; }, 30000));
    EXPECT_EQ(status_.stopNotice()->reason, RecordingStopReason::systemSleep(wokeAt));
    EXPECT_EQ(logs.matching(QStringLiteral("recording.stopping_after_incomplete_sleep_stop")).size(), 1);
    EXPECT_TRUE(test::spinUntil([&] { return reconciles_ > before; }));

    // Asleep while idle: only the time is kept.
    Q_EMIT plainPowerEvents_.willSleep();
    EXPECT_EQ(viewModel().systemWillSleepAt(), clock_->now());
    EXPECT_EQ(status_.state(), RecordingState::idle);
}

TEST_F(RecordingViewModelStops, UnansweredMeetingEndStopsUnlessKeptRecording) {
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    // Stands for the user's choice to keep recording; the callback right after it must change
    // nothing.
    viewModel().dismissMeetingEndedReminder();
    detection_.fireAutoStop(kZoom);
    EXPECT_EQ(status_.state(), RecordingState::recording) << "keep recording cancels the auto-stop";
    EXPECT_FALSE(status_.stopNotice());

    // Arms the auto-stop again by hand after the dismissal, so that the next callbacks do count.
    detection_.autoStopArmed = true;
    clock_->advance(10);
    detection_.fireAutoStop(kZoom);
    // Fired straight after the first, before the test has waited for that stop to finish; it must
    // not lead to a second stop.
    detection_.fireAutoStop(kZoom);
    ASSERT_TRUE(test::spinUntil([this] { return finishCalls_.size() == 1; }, 30000));
    EXPECT_EQ(status_.stopNotice()->reason, RecordingStopReason::meetingEndedUnanswered(kZoom, 600));
    EXPECT_EQ(script_->stops, 1) << "one stop for two callbacks";
}

// Each allowance and meeting-end case sets its own switch one way and the other switch the
// opposite way, so a rule that reads the wrong switch fails. The maximum and the failed
// transcription post with both switches off, and a sleep stays silent with both on.
TEST_F(RecordingViewModelStops, NotificationRulesOfUnrequestedStops) {
    startNotifications();
    makeViewModel();
    const QDateTime at = clock_->now();
    struct Case {
        const char* name;
        RecordingStopReason reason;
        bool quotaWarnings;
        bool meetingEndedNotifications;
        bool posts;
    };
    const QList<Case> cases{
        {"allowance, warnings on", RecordingStopReason::allowanceReached(APIQuotaWindow::day, 600), true,
         false, true},
        {"allowance, warnings off", RecordingStopReason::allowanceReached(APIQuotaWindow::day, 600), false,
         true, false},
        {"maximum", RecordingStopReason::sessionMaximum(10800), false, false, true},
        {"transcription failed", RecordingStopReason::transcriptionFailed(at), false, false, true},
        {"sleep", RecordingStopReason::systemSleep(at), true, true, false},
        {"meeting ended, on", RecordingStopReason::meetingEndedUnanswered(kZoom, 600), false, true, true},
        {"meeting ended, off", RecordingStopReason::meetingEndedUnanswered(kZoom, 600), true, false, false},
    };
    for (const Case& c : cases) {
        preferences_.setQuotaWarningsEnabled(c.quotaWarnings);
        preferences_.setMeetingEndedNotificationsEnabled(c.meetingEndedNotifications);
        // The count runs on through all cases, so each one compares with its own start: from 0,
        // the seven cases end at 1, 1, 2, 3, 3, 4 and 4.
        const int before = notificationCount();
        viewModel().announceUnrequestedStop(c.reason);
        // The notice is set in every case, also where no notification is posted, and is there as
        // soon as the call returns.
        EXPECT_EQ(status_.stopNotice(), RecordingStopNotice{c.reason}) << c.name;
        if (c.posts) {
            EXPECT_TRUE(test::spinUntil([&] { return notificationCount() == before + 1; })) << c.name;
        } else {
            test::spinUntil([] { return false; }, 100);
            EXPECT_EQ(notificationCount(), before) << c.name;
        }
    }
}

} // namespace
} // namespace corvel
