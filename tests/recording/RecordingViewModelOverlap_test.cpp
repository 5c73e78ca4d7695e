#include "recording/RecordingViewModelFixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A recording stopped while the service holds back its "finished", and the next one started at
// once: scripted recorders feeding the real live transcription on the stand-in's realtime route.
class RecordingViewModelOverlap : public test::RecordingViewModelFixture {
protected:
    void SetUp() override {
        RecordingViewModelFixture::SetUp();
        route_->answerFinish = false;
        signIn();
        makeViewModel();
    }

    void say(const QString& words, int connection) {
        const QJsonObject token{{QStringLiteral("text"), words},
                                {QStringLiteral("start_time"), 0.5},
                                {QStringLiteral("end_time"), 1.0},
                                {QStringLiteral("is_final"), true}};
        route_->send({{QStringLiteral("type"), QStringLiteral("tokens")},
                      {QStringLiteral("tokens"), QJsonArray{token}}},
                     connection);
        ASSERT_TRUE(test::spinUntil([&] { return transcript_.text().contains(words); }));
    }

    // Starts a stop and lets it run until it waits for the service's "finished".
    std::shared_ptr<test::TaskOutcome<void>> stopUntilFinishSent(int connection) {
        auto stopping = test::startTask(viewModel().stopRecording());
        // What is left in the queue goes out on the send loop's pace: at most a second of clock time,
        // however slowly the frames travel on this machine.
        double advanced = 0;
        EXPECT_TRUE(test::spinUntil(
            [&] {
                if (route_->connection(connection).count(QStringLiteral("finish")) == 1) {
                    return true;
                }
                if (advanced < 1.0) {
                    clock_->advance(0.02);
                    advanced += 0.02;
                }
                return false;
            },
            30000));
        return stopping;
    }

    // The service answers "finished"; the stop needs no more time on the clock to end, so none passes
    // (the first stop's own finish wait stays within its bound however slowly this machine runs).
    void finishAndWait(int connection, const std::shared_ptr<test::TaskOutcome<void>>& stopping) {
        route_->send({{QStringLiteral("type"), QStringLiteral("finished")}}, connection);
        ASSERT_TRUE(test::spinUntil([&] { return stopping->done(); }, 30000));
    }
};

TEST_F(RecordingViewModelOverlap, BothResultsStayIntactAndFinalisingHoldsUntilTheLaterStopEnds) {
    ASSERT_TRUE(start());
    const QUuid first = *viewModel().activePendingMeetingID();
    record(6.0, true);
    say(QStringLiteral("first words"), 0);
    const auto firstStop = stopUntilFinishSent(0);
    EXPECT_EQ(status_.state(), RecordingState::idle);
    EXPECT_TRUE(status_.isFinalizingRecording());

    ASSERT_TRUE(start()) << "a new recording starts while the first is still finishing";
    const QUuid second = *viewModel().activePendingMeetingID();
    ASSERT_NE(first, second);
    ASSERT_TRUE(test::spinUntil([this] { return route_->connectionCount() == 2; }));
    record(6.0, true);
    say(QStringLiteral("second words"), 1);
    clock_->advance(2.0); // the service holds the first "finished" back

    const auto secondStop = stopUntilFinishSent(1);
    finishAndWait(1, secondStop);
    EXPECT_FALSE(firstStop->done());
    EXPECT_TRUE(status_.isFinalizingRecording()) << "the first stop still finishes";

    finishAndWait(0, firstStop);
    EXPECT_FALSE(status_.isFinalizingRecording());
    ASSERT_EQ(finishCalls_.size(), 2);
    const test::FinishCall& later = finishCalls_.at(0);
    const test::FinishCall& earlier = finishCalls_.at(1);
    EXPECT_EQ(earlier.pendingMeetingID, first);
    EXPECT_EQ(later.pendingMeetingID, second);
    EXPECT_NE(earlier.session.finalAudioURL, later.session.finalAudioURL);
    ASSERT_TRUE(earlier.liveResult.output);
    ASSERT_TRUE(later.liveResult.output);
    EXPECT_EQ(earlier.liveResult.output->transcript, QStringLiteral("first words"));
    EXPECT_EQ(later.liveResult.output->transcript, QStringLiteral("second words"));
    EXPECT_FALSE(earlier.liveResult.failureMessage);
    EXPECT_FALSE(later.liveResult.failureMessage);
    EXPECT_EQ(route_->connection(0).audio.size(), 6 * 48000);
    EXPECT_EQ(route_->connection(1).audio.size(), 6 * 48000);
    EXPECT_EQ(pendingMeetings_.rows.value(first).state, QStringLiteral("awaitingServerNote"));
    EXPECT_EQ(pendingMeetings_.rows.value(second).state, QStringLiteral("awaitingServerNote"));
}

TEST_F(RecordingViewModelOverlap, ALateFailureOfTheEarlierFinishLeavesTheNewRecordingAlone) {
    ASSERT_TRUE(start());
    record(6.0, true);
    const auto firstStop = stopUntilFinishSent(0);
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::spinUntil([this] { return route_->connectionCount() == 2; }));
    record(1.0, true);

    route_->send(
        {{QStringLiteral("type"), QStringLiteral("error")},
         {QStringLiteral("recoverable"), false},
         {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QStringLiteral("internal")},
                                               {QStringLiteral("message"), QStringLiteral("gone")}}}},
        0);
    route_->closeWith(1011, 0);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            clock_->advance(0.05);
            return firstStop->done();
        },
        30000));
    ASSERT_EQ(finishCalls_.size(), 1);
    EXPECT_TRUE(finishCalls_.constFirst().liveResult.failureMessage)
        << "the first result carries its failure";
    record(1.0, true);
    EXPECT_EQ(status_.state(), RecordingState::recording) << "the new recording goes on";
    EXPECT_FALSE(status_.stopNotice());
    EXPECT_FALSE(status_.isFinalizingRecording());
}

} // namespace
} // namespace corvel
