/*
 * Drives questions about a pending meeting from end to end: the finalizer turns a question into a
 * request on the meeting, a hand-fed stream answers it, and the outcome is read back from the
 * pending meetings model. Tests that need an answer ask first, wait until the stream's feed has
 * opened, then push events or errors into that feed. Streamed results arrive asynchronously and
 * are polled for, whereas refusals are checked right after the call. The shared starting point is
 * one meeting that has a transcript and still waits for its server note.
 */
#include "FinalizationFixture.h"

#include "assistant/NuvraServiceError.h"
#include "foundation/LocalizationSupport.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

class PendingMeetingAssistantTest : public test::FinalizationFixture {
protected:
    // The transcript goes in last because it needs the new meeting's ID. It is also what makes
    // questions possible: a meeting without one is refused, as the end of the refusals test shows.
    void SetUp() override {
        FinalizationFixture::SetUp();
        makeFinalizer();
        meetingID_ = makeRecording(2400, owner());
        pending_.storeTranscript(QStringLiteral("Ana: we ship on Friday."), {}, std::nullopt,
                                 PendingMeetingState::awaitingServerNote, meetingID_);
    }

    void TearDown() override {
        // Open feeds are ended and given time to settle before the base class tears down, so that
        // requests do not go on streaming while the fixture is taken apart.
        nuvra_.finishAll();
        settle([] { return false; });
        FinalizationFixture::TearDown();
    }

    // Dereferences the lookup unchecked, so the meeting must still exist. After a dismissal, ask
    // containsMeeting instead.
    QList<PendingNuvraRequest> requests() const { return pending_.meeting(meetingID_)->nuvraRequests; }
    std::optional<QString> promptError() const { return pending_.meeting(meetingID_)->promptErrorMessage; }
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *userDefaults_);
    }
    void ask(const QString& question) { finalizer_->runPendingMeetingQuestion(question, meetingID_); }

    QUuid meetingID_;
};

TEST_F(PendingMeetingAssistantTest, AnAnswerStreamsIntoTheRequestAndIsKeptAsARun) {
    pending_.updateAssistantDraft(QStringLiteral("draft"), meetingID_);
    ask(QStringLiteral("  What did we decide?\n"));
    EXPECT_EQ(pending_.meeting(meetingID_)->assistantDraft, QString());
    ASSERT_TRUE(test::spinUntil([&] { return nuvra_.feeds.size() == 1; }));
    const NuvraRequest sent = nuvra_.requests.first();
    EXPECT_EQ(sent.kind.text(), QStringLiteral("What did we decide?"));
    EXPECT_TRUE(sent.awaitsServerNote);
    EXPECT_EQ(sent.serverNoteID, std::nullopt);
    EXPECT_EQ(sent.clientID, QUuid::fromString(clientText_));
    EXPECT_FALSE(sent.isMeetingActive);
    const NuvraEventStream::Feed feed = nuvra_.feeds.first();
    feed.push(NuvraStreamEvent::queued());
    feed.push(NuvraStreamEvent::connecting());
    feed.push(NuvraStreamEvent::delta(QStringLiteral("Ship ")));
    ASSERT_TRUE(test::spinUntil([&] {
        return !requests().isEmpty() && requests().first().partialResponse == QStringLiteral("Ship ");
    }));
    EXPECT_EQ(requests().first().phase, PendingNuvraPhase::streaming());
    // The ID is taken while the request is still listed, because completion removes it from the
    // list.
    const QUuid requestID = requests().first().id;
    // The final text replaces the partial one and is trimmed. After the delta "Ship ", the run
    // holds "Ship on Friday." and not both texts joined.
    feed.push(NuvraStreamEvent::completed(QStringLiteral(" Ship on Friday. ")));
    feed.finish();
    ASSERT_TRUE(test::spinUntil([&] { return requests().isEmpty(); }));
    const QList<ReusablePromptRun> runs = pending_.promptRuns(meetingID_);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().result, QStringLiteral("Ship on Friday."));
    EXPECT_EQ(runs.first().submissionSequence, 1U);
    EXPECT_EQ(runs.first().createdAt, clock_->now());
    // The task is waited for separately, since the request may leave the list before its task is
    // released.
    EXPECT_TRUE(test::spinUntil([&] { return !finalizer_->hasPendingNuvraTask(requestID); }));
}

TEST_F(PendingMeetingAssistantTest, RefusalsBeforeARequestExists) {
    // A question of nothing but whitespace is dropped silently, with neither a request nor an
    // error.
    ask(QStringLiteral(" \n "));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(promptError(), std::nullopt);

    ask(QStringLiteral("Same?"));
    // Repeating a question that is still open adds no request and reports the capacity text,
    // although only one place is taken.
    ask(QStringLiteral("Same?"));
    EXPECT_EQ(requests().size(), 1);
    EXPECT_EQ(promptError(), text("nuvra_request_capacity_reached"));
    // One request is already open, so these four fill the limit of five and the next question is
    // refused.
    for (int i = 0; i < 4; ++i) {
        ask(QStringLiteral("Question %1").arg(i));
    }
    EXPECT_EQ(requests().size(), 5);
    ask(QStringLiteral("A sixth"));
    EXPECT_EQ(requests().size(), 5);
    EXPECT_EQ(promptError(), text("nuvra_request_capacity_reached"));

    // This meeting gets no transcript, and the refusal is recorded on it rather than on the
    // fixture's meeting.
    const QUuid empty = makeRecording(100, owner());
    finalizer_->runPendingMeetingQuestion(QStringLiteral("Anything?"), empty);
    EXPECT_TRUE(pending_.meeting(empty)->nuvraRequests.isEmpty());
    EXPECT_EQ(pending_.meeting(empty)->promptErrorMessage, text("reusable_prompt_transcript_not_ready"));
}

TEST_F(PendingMeetingAssistantTest, FailuresRateLimitsAndCancellation) {
    ask(QStringLiteral("One"));
    ask(QStringLiteral("Two"));
    ask(QStringLiteral("Three"));
    ask(QStringLiteral("Four"));
    // The feeds are addressed by index below, so all four must be open first.
    ASSERT_TRUE(test::spinUntil([&] { return nuvra_.feeds.size() == 4; }));
    const QDateTime now = clock_->now();
    // Without a retry time the wait is five seconds; a given 0.2 seconds comes out as one full
    // second.
    nuvra_.feeds[0].fail(std::make_exception_ptr(NuvraServiceError::rateLimited(std::nullopt)));
    nuvra_.feeds[1].fail(std::make_exception_ptr(NuvraServiceError::rateLimited(0.2)));
    // A completed answer that is blank after trimming counts as an invalid response and fails the
    // request.
    nuvra_.feeds[2].push(NuvraStreamEvent::completed(QStringLiteral("   ")));
    const QUuid cancelled = requests().at(3).id;
    finalizer_->cancelPendingNuvraRequest(cancelled, meetingID_);
    // The answer comes after the cancellation, so the phase must stay cancelled and no run may be
    // stored.
    nuvra_.feeds[3].push(NuvraStreamEvent::completed(QStringLiteral("too late")));
    ASSERT_TRUE(test::spinUntil([&] {
        const QList<PendingNuvraRequest> list = requests();
        return list.size() == 4 &&
               std::holds_alternative<PendingNuvraPhase::Failed>(list.at(2).phase.value()) &&
               std::holds_alternative<PendingNuvraPhase::RateLimited>(list.at(1).phase.value());
    }));
    const QList<PendingNuvraRequest> list = requests();
    EXPECT_EQ(std::get<PendingNuvraPhase::RateLimited>(list.at(0).phase.value()).retryAt, now.addSecs(5));
    EXPECT_EQ(std::get<PendingNuvraPhase::RateLimited>(list.at(1).phase.value()).retryAt, now.addSecs(1));
    EXPECT_EQ(std::get<PendingNuvraPhase::Failed>(list.at(2).phase.value()).message,
              NuvraServiceError::invalidResponse().errorDescription(*userDefaults_));
    EXPECT_EQ(list.at(3).phase, PendingNuvraPhase::cancelled());
    EXPECT_TRUE(pending_.promptRuns(meetingID_).isEmpty());

    // A failed or cancelled request gives way to the same question at once, keeping its sequence.
    const quint64 sequence = list.at(2).submissionSequence;
    ask(QStringLiteral("Three"));
    EXPECT_EQ(requests().size(), 4);
    EXPECT_EQ(requests().last().submissionSequence, sequence);
}

TEST_F(PendingMeetingAssistantTest, AnAnswerArrivingAfterDismissalIsNotKept) {
    ask(QStringLiteral("Late?"));
    ASSERT_TRUE(test::spinUntil([&] { return nuvra_.feeds.size() == 1; }));
    finalizer_->dismissPendingRecording(meetingID_);
    // The feed outlives the dismissed meeting. Its answer must neither fail on the absent meeting
    // nor bring it back.
    nuvra_.feeds.first().push(NuvraStreamEvent::completed(QStringLiteral("An answer")));
    nuvra_.feeds.first().finish();
    pump();
    EXPECT_FALSE(pending_.containsMeeting(meetingID_));
}

} // namespace
} // namespace corvel
