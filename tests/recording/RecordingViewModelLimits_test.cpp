/*
 * Checks how long a recording may run and what happens at both ends of that range: the warning,
 * countdown and automatic stop at the limit, and the dropping of recordings under 5 s. A signed-in
 * user starts a recording, which fixes its limit from the plan; the tests then move the fixture's
 * clock and look at the status, notices, logs and stored meetings. The rule behind the limit is
 * also tested by itself with a table of entitlements. No test waits for real recording time.
 */
#include "recording/RecordingViewModelFixture.h"

#include "api/APIEntitlement.h"
#include <QFile>

#include <gtest/gtest.h>

namespace corvel {
namespace {

class RecordingViewModelLimits : public test::RecordingViewModelFixture {
protected:
    // Writes something where the scripted recorder "records", as a real recorder would have.
    void touchRecording() const {
        // Call after start(), which gives the recorder its path. Without a real file there, the
        // later check that a kept recording still exists could not hold.
        QFile file(script_->startedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(44, '\0'));
    }
};

// Follows one recording from its limit to the automatic stop. The limit is the allowance left less
// 5 s: 3600 - 3585 = 15, and 15 - 5 = 10 s.
TEST_F(RecordingViewModelLimits, WarnsOnceCountsDownAndStopsOnceAtTheAllowance) {
    startNotifications();
    signIn(monthlyEntitlement(3600, 3585)); // 15 s left this month
    makeViewModel();
    test::LogCapture logs;
    ASSERT_TRUE(start());

    ASSERT_TRUE(viewModel().activeRecordingDurationLimit());
    EXPECT_EQ(*viewModel().activeRecordingDurationLimit(),
              (RecordingDurationLimit{10.0, RecordingDurationLimitReason::transcriptionAllowance,
                                      APIQuotaWindow::month}));

    // The 10 s limit lies under the 60 s warning threshold from the start, so the warning is due
    // at once. After 1.05 s there are 8.95 s left, shown as 0:09 behind a true minus sign
    // (U+2212), not a hyphen.
    record(1.05);
    ASSERT_TRUE(status_.transientNotice());
    ASSERT_TRUE(status_.transientNotice()->kind.quotaWarning());
    EXPECT_EQ(status_.transientNotice()->kind.quotaWarning()->thresholdSeconds, 60);
    EXPECT_TRUE(announcer_.spoken.contains(status_.transientNotice()->message));
    EXPECT_EQ(timer_.menuBarTimerText(), QStringLiteral("\u22120:09"));
    // Waits for the warning to reach the notification server before going on, so that the count of
    // two at the end is the warning plus the stop.
    ASSERT_TRUE(test::spinUntil([this] { return notificationServer_->notifyCalls.size() == 1; }));

    // 1.05 + 9.2 = 10.25 s, just past the limit. No stop is asked for by the test; the finish call
    // that follows comes from the guard.
    record(9.2);
    ASSERT_TRUE(test::spinUntil([this] { return finishCalls_.size() == 1; }, 20000));
    EXPECT_EQ(status_.state(), RecordingState::idle);
    ASSERT_TRUE(status_.stopNotice());
    EXPECT_EQ(status_.stopNotice()->reason, RecordingStopReason::allowanceReached(APIQuotaWindow::month, 10));
    EXPECT_EQ(
        logs.matching(QStringLiteral("recording.duration_limit_reached")),
        QStringList{QStringLiteral("recording.duration_limit_reached seconds=10 reason=quota; stopping")});
    EXPECT_EQ(script_->stops, 1);
    EXPECT_FALSE(timer_.countdownEndSeconds()) << "the stop resets the guard";
    EXPECT_FALSE(status_.transientNotice()) << "the quota warning goes with the guard";
    // One quota warning and one stop notification.
    EXPECT_TRUE(test::spinUntil([this] { return notificationServer_->notifyCalls.size() == 2; }));
}

// The table pins the rule: take the smaller of what month and day have left, subtract 5 s, and cap
// the result at 10800 s. With less than 10 s left the allowance is passed over and the session
// maximum applies; the function hands out a limit even then and refuses nothing itself. Time is an
// argument here, so the fixture's clock plays no part.
TEST_F(RecordingViewModelLimits, TheLimitFollowsTheAllowance) {
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    auto entitlement = [&](qint64 monthLimit, qint64 monthUsed, std::optional<qint64> perDay,
                           std::optional<qint64> usedToday, std::optional<QDateTime> dayEnd) {
        APIEntitlement value;
        value.limits.transcriptionSeconds = monthLimit;
        value.limits.transcriptionSecondsPerDay = perDay;
        value.limits.realtimeEnabled = true;
        value.usage.transcriptionSeconds = monthUsed;
        value.usage.transcriptionSecondsToday = usedToday;
        value.dayEnd = dayEnd;
        // The month ends ten days ahead in each case, so the used monthly seconds count; the day's
        // end is what varies.
        value.periodEnd = now.addDays(10);
        return value;
    };
    using Reason = RecordingDurationLimitReason;
    const auto tomorrow = now.addSecs(3600);
    const auto ended = now.addSecs(-60);
    struct Case {
        const char* name;
        std::optional<APIEntitlement> entitlement;
        RecordingDurationLimit expected;
    };
    // The edges: 9 s left is ignored, while 10 s gives 5. 10804 - 5 = 10799 still binds, but 10805
    // - 5 = 10800 equals the maximum and is reported as such. With 1800 - 1200 = 600 s left today
    // the day gives 595. Once the day has ended its 1200 used seconds no longer count, so 1800 - 5
    // = 1795. If day and month have the same 1800 s left, the month is named.
    const QList<Case> cases{
        {"no entitlement", std::nullopt, {10800, Reason::allowanceUnknown, std::nullopt}},
        {"9 s a month", entitlement(100, 91, {}, {}, {}), {10800, Reason::sessionMaximum, std::nullopt}},
        {"9 s today",
         entitlement(10000, 0, 100, 91, tomorrow),
         {10800, Reason::sessionMaximum, std::nullopt}},
        {"10 s a month",
         entitlement(100, 90, {}, {}, {}),
         {5, Reason::transcriptionAllowance, APIQuotaWindow::month}},
        {"overdrawn", entitlement(100, 150, {}, {}, {}), {10800, Reason::sessionMaximum, std::nullopt}},
        {"10804 s",
         entitlement(20000, 20000 - 10804, {}, {}, {}),
         {10799, Reason::transcriptionAllowance, APIQuotaWindow::month}},
        {"10805 s",
         entitlement(20000, 20000 - 10805, {}, {}, {}),
         {10800, Reason::sessionMaximum, std::nullopt}},
        {"day binds",
         entitlement(3600, 0, 1800, 1200, tomorrow),
         {595, Reason::transcriptionAllowance, APIQuotaWindow::day}},
        {"new day",
         entitlement(3600, 0, 1800, 1200, ended),
         {1795, Reason::transcriptionAllowance, APIQuotaWindow::day}},
        {"new day, day equals month",
         entitlement(3600, 1800, 1800, 1200, ended),
         {1795, Reason::transcriptionAllowance, APIQuotaWindow::month}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingViewModel::recordingDurationLimit(c.entitlement, now), c.expected) << c.name;
    }
}

TEST_F(RecordingViewModelLimits, OneStopRequestPerRecording) {
    signIn();
    makeViewModel();
    ASSERT_TRUE(start());
    EXPECT_EQ(viewModel().activeRecordingDurationLimit()->reason,
              RecordingDurationLimitReason::transcriptionAllowance);
    // The capture starts after the recording does, so it holds just what the stop requests write.
    const test::LogCapture log;
    viewModel().requestMaximumRecordingDurationStop();
    viewModel().requestMaximumRecordingDurationStop();
    // A duration far beyond the limit, which would ask for a stop by itself. The requests above
    // have already done so, and this third way in must not add another.
    viewModel().handleRecordingDurationUpdate(1e9);
    EXPECT_EQ(log.matching(QStringLiteral("recording.duration_limit_reached")).size(), 1)
        << "one stop request per recording";
    // The stop waits on the clock, so the clock has to move for it to end. Both conditions are
    // needed: the state may leave recording while the stop is still at work, and the recorder's
    // stops are counted after that.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            clock_->advance(0.05);
            return status_.state() != RecordingState::recording && !viewModel().isStoppingRecording();
        },
        60000));
    EXPECT_EQ(script_->stops, 1);
}

// Runs the same recording with three lengths and checks that file, pending meeting, context and
// marker are kept or dropped together. A half-dropped meeting would show up as one of these
// disagreeing with the rest.
TEST_F(RecordingViewModelLimits, TooShortIsMeasuredOnTheUptimeClock) {
    signIn();
    makeViewModel();
    struct Case {
        const char* name;
        double seconds;
        double wallClockShift;
        bool kept;
    };
    // The 5 s bound itself is kept. In the last case the wall clock shows 60 - 3600 = -3540 s for
    // the recording, so measuring by it would drop a full minute of audio.
    const QList<Case> cases{
        {"4.99 s", 4.99, 0, false},
        {"5.0 s", 5.0, 0, true},
        {"60 s, wall clock set back an hour", 60.0, -3600, true},
    };
    for (const Case& c : cases) {
        // The list is shared by the whole test; emptied here, it counts this case's finish alone.
        finishCalls_.clear();
        ASSERT_TRUE(start()) << c.name;
        touchRecording();
        const QUuid meeting = *viewModel().activePendingMeetingID();
        const QString wav = script_->startedPath;
        // The 4.99 s case gets these words too, which shows that having a transcript does not save
        // a recording that is too short.
        TranscriptionOutput said;
        said.transcript = QStringLiteral("a few words");
        transcript_.setOutput(said);
        clock_->advance(c.seconds);
        // Shifts the wall clock alone, after the uptime has moved on.
        clock_->setNow(clock_->now().addSecs(static_cast<qint64>(c.wallClockShift)));
        ASSERT_TRUE(contextOf(meeting)) << c.name << ": the assistant's context holds the live transcript";
        // Read before the stop, because a dropped recording takes its marker along and the owner
        // could no longer be looked up for the discard check.
        std::optional<QString> recordedFor;
        for (const ActiveRecordingMarker& marker : markerStore_.markers()) {
            if (marker.meetingID == meeting) {
                recordedFor = marker.ownerID;
            }
        }
        ASSERT_TRUE(recordedFor) << c.name;
        stop();
        EXPECT_EQ(QFile::exists(wav), c.kept) << c.name;
        EXPECT_EQ(pendingMeetings_.rows.contains(meeting), c.kept) << c.name;
        EXPECT_EQ(contextOf(meeting).has_value(), c.kept)
            << c.name << ": a dropped meeting leaves the context";
        bool marked = false;
        for (const ActiveRecordingMarker& marker : markerStore_.markers()) {
            marked = marked || marker.meetingID == meeting;
        }
        EXPECT_EQ(marked, c.kept) << c.name;
        EXPECT_EQ(pendingMeetings_.discarded.contains(meeting), !c.kept)
            << c.name << ": a dropped recording is never listed again from the service";
        if (!c.kept) {
            EXPECT_EQ(pendingMeetings_.discardOwners.last(), recordedFor)
                << c.name << ": the discard names the account whose listing may hold the run";
        }
        EXPECT_FALSE(viewModel().isBeingRecorded(meeting)) << c.name << ": no hold outlives the stop";
        EXPECT_EQ(finishCalls_.size(), c.kept ? 1 : 0) << c.name;
        EXPECT_FALSE(status_.isFinalizingRecording()) << c.name;
        EXPECT_EQ(status_.state(), RecordingState::idle) << c.name;
        if (!c.kept) {
            ASSERT_TRUE(status_.transientNotice()) << c.name;
            EXPECT_TRUE(status_.transientNotice()->kind.isInfo());
            // 4.9 s is just inside the notice's time and 4.9 + 0.2 = 5.1 s just outside it.
            clock_->advance(4.9);
            EXPECT_TRUE(status_.transientNotice()) << "the notice stays 5 s";
            clock_->advance(0.2);
            EXPECT_FALSE(status_.transientNotice()) << "and then clears itself";
        }
    }
}

} // namespace
} // namespace corvel
