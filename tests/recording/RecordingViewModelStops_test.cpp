#include "recording/RecordingViewModelFixture.h"

#include "foundation/LocalizationSupport.h"
#include "platform/LogindPowerEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace corvel {
namespace {

const MeetingDetectionApp kZoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                MeetingDetectionAppKind::meeting};

// systemd-logind on a connection of its own to the private session bus: owns its name and sends
// "PrepareForSleep" as logind does.
class FakeLogind {
public:
    FakeLogind()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {}
    ~FakeLogind() {
        connection_.unregisterService(LogindPowerEvents::kService);
        QDBusConnection::disconnectFromBus(kConnectionName);
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    bool start() {
        return connection_.isConnected() && connection_.registerService(LogindPowerEvents::kService);
    }

    void prepareForSleep(bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(
            LogindPowerEvents::kPath, LogindPowerEvents::kInterface, QStringLiteral("PrepareForSleep"));
        signal << start;
        connection_.send(signal);
    }

private:
    static inline const QString kConnectionName = QStringLiteral("fake-logind");
    QDBusConnection connection_;
};

class RecordingViewModelStops : public test::RecordingViewModelFixture {};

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
    ASSERT_TRUE(test::spinUntil([this] { return reconciles_ >= 1; })) << "the start-up reconciliation";
    ASSERT_TRUE(start());
    const int startupReconciles = reconciles_;
    clock_->advance(30);

    const QDateTime sleptAt = clock_->now();
    logind.prepareForSleep(true);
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
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(notificationCount(), 0) << "a sleep stop posts no notification";

    logind.prepareForSleep(false);
    ASSERT_TRUE(test::spinUntil([&] { return reconciles_ > startupReconciles; }));
    EXPECT_EQ(script_->stops, 1);
}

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
    viewModel().dismissMeetingEndedReminder();
    detection_.fireAutoStop(kZoom);
    EXPECT_EQ(status_.state(), RecordingState::recording) << "keep recording cancels the auto-stop";
    EXPECT_FALSE(status_.stopNotice());

    detection_.autoStopArmed = true;
    clock_->advance(10);
    detection_.fireAutoStop(kZoom);
    detection_.fireAutoStop(kZoom);
    ASSERT_TRUE(test::spinUntil([this] { return finishCalls_.size() == 1; }, 30000));
    EXPECT_EQ(status_.stopNotice()->reason, RecordingStopReason::meetingEndedUnanswered(kZoom, 600));
    EXPECT_EQ(script_->stops, 1) << "one stop for two callbacks";
}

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
        const int before = notificationCount();
        viewModel().announceUnrequestedStop(c.reason);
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
