/*
 * Exercises how a meetings model tracks prompt requests, from submission through context building
 * and streaming to failure, rate limit, cancellation or a stored run. The fixture gives a test one
 * model with one meeting, and a clock that moves when the test advances it, so retry times can be
 * checked to the second. A submission returns an id, or nullopt when it is refused. Tests push the
 * request on with that id and read its phase, text and order back from the model. The phase's own
 * rules for blocking and activity have a separate table test, and a seeded random test checks that
 * storing runs loses none.
 */
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using corvel::NuvraLatencyPolicy;
using corvel::PendingMeeting;
using corvel::PendingMeetingsModel;
using corvel::PendingNuvraPhase;
using corvel::PendingNuvraRequest;
using corvel::ReusablePromptRun;

namespace {

class PendingNuvraRequestsTest : public ::testing::Test {
protected:
    PendingNuvraRequestsTest()
        : model_(clock_, defaults_, {meeting()}) {}

    static PendingMeeting meeting() {
        PendingMeeting result;
        result.id = kMeeting;
        result.startedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
        result.title = QStringLiteral("Sync");
        return result;
    }

    // Calls with the same title and the default prompt count as duplicates of one another, so
    // tests vary the title or the prompt when they want an independent request. The result is
    // nullopt when the model refuses.
    std::optional<QUuid> submit(const QString& title, const QString& prompt = QStringLiteral("Summarise")) {
        return model_.startPromptRun(title, prompt, false, NuvraLatencyPolicy::Standard,
                                     corvel::AssistantSkillColor::Teal, 3, clock_.now(), clock_.now(),
                                     kMeeting);
    }
    // Dereferences without a check, so the request must exist. Tests that expect a request to be
    // gone call nuvraRequest on the model directly.
    PendingNuvraRequest request(const QUuid& id) const { return *model_.nuvraRequest(id, kMeeting); }
    PendingMeeting current() const { return *model_.meeting(kMeeting); }

    // One id for the whole test process, shared by the seeded meeting and the calls made on the
    // model, so both sides name the same meeting.
    static inline const QUuid kMeeting = QUuid::createUuid();
    corvel::ManualClock clock_;
    corvel::UserDefaults defaults_;
    // Must stay below clock_ and defaults_: members are initialised in the order they are
    // declared, and the constructor hands both to the model.
    PendingMeetingsModel model_;
};

TEST_F(PendingNuvraRequestsTest, NewRequestStartsBuildingItsContextWithTheGivenFields) {
    // Leaves an error on the meeting that belongs to no request, so the check further down can
    // show that a new submission clears it.
    model_.failPromptRun(QStringLiteral("earlier failure"), std::nullopt, kMeeting);
    const auto id = submit(QStringLiteral("Actions"));
    ASSERT_TRUE(id);
    // Fields not set here keep their defaults, so comparing whole objects also shows that a new
    // request starts with nothing else filled in.
    PendingNuvraRequest expected;
    expected.id = *id;
    expected.promptTitle = QStringLiteral("Actions");
    expected.prompt = QStringLiteral("Summarise");
    expected.latencyPolicy = NuvraLatencyPolicy::Standard;
    expected.skillColor = corvel::AssistantSkillColor::Teal;
    expected.submittedAt = clock_.now();
    // The meeting has no requests or runs yet, so numbering starts at 1.
    expected.submissionSequence = 1;
    expected.contextVersion = 3;
    expected.contextUpdatedAt = clock_.now();
    expected.phase = PendingNuvraPhase::buildingContext();
    EXPECT_EQ(request(*id), expected);
    EXPECT_EQ(current().promptErrorMessage, std::nullopt);
    // An unknown meeting id is refused with nullopt.
    EXPECT_EQ(model_.startPromptRun(QStringLiteral("t"), QStringLiteral("p"), true,
                                    NuvraLatencyPolicy::Contextual, std::nullopt, 0, clock_.now(),
                                    clock_.now(), QUuid::createUuid()),
              std::nullopt);
}

TEST_F(PendingNuvraRequestsTest, DuplicateIsRefusedWhileOnItsWayAndReplacesAFinishedAttempt) {
    const auto first = submit(QStringLiteral("Actions"));
    // The first text moves the request from building its context to streaming by itself; no
    // updatePromptPhase call is needed.
    model_.appendPromptResponse(QStringLiteral("Partial"), *first, kMeeting);
    EXPECT_EQ(request(*first).phase, PendingNuvraPhase::streaming());
    EXPECT_EQ(submit(QStringLiteral("Actions")), std::nullopt);
    // Another prompt under the same title is no duplicate.
    EXPECT_TRUE(submit(QStringLiteral("Actions"), QStringLiteral("Other")));

    // A failed request stays listed but no longer blocks its title and prompt. Its message also
    // becomes the error of the meeting.
    model_.failPromptRun(QStringLiteral("Boom"), *first, kMeeting);
    EXPECT_EQ(current().promptErrorMessage, QStringLiteral("Boom"));
    const auto again = submit(QStringLiteral("Actions"));
    ASSERT_TRUE(again);
    EXPECT_FALSE(model_.nuvraRequest(*first, kMeeting));
    // The retry takes over number 1 from the attempt it replaces. Numbering it as a new request
    // would give 3, since the request with the other prompt already holds 2.
    EXPECT_EQ(request(*again).submissionSequence, 1u);
    // The retry and the request with the other prompt; the failed attempt is no longer counted.
    EXPECT_EQ(current().nuvraRequests.size(), 2);
}

TEST_F(PendingNuvraRequestsTest, RateLimitBlocksADuplicateUntilItsRetryTime) {
    const auto first = submit(QStringLiteral("Actions"));
    model_.rateLimitPromptRun(QStringLiteral("Slow down"), 60, *first, kMeeting);
    EXPECT_EQ(request(*first).phase,
              PendingNuvraPhase::rateLimited(QStringLiteral("Slow down"), clock_.now().addSecs(60)));
    EXPECT_EQ(current().promptErrorMessage, QStringLiteral("Slow down"));
    // After 59 of the 60 seconds the duplicate is still refused. One second later the clock equals
    // the retry time, and that is already enough to let it through.
    clock_.advance(59);
    EXPECT_EQ(submit(QStringLiteral("Actions")), std::nullopt);
    clock_.advance(1);
    EXPECT_TRUE(submit(QStringLiteral("Actions")));
}

// A missing wait becomes 5 seconds, and 0.2 and -3 are both raised to 1 second. The 2.5 case shows
// that fractions above the minimum are kept to the millisecond and not rounded to whole seconds.
TEST_F(PendingNuvraRequestsTest, RateLimitWaitDefaultsToFiveSecondsAndIsAtLeastOne) {
    const struct {
        std::optional<double> retryAfter;
        qint64 expectedMs;
    } cases[] = {{std::nullopt, 5000}, {0.2, 1000}, {-3, 1000}, {2.5, 2500}};
    for (const auto& c : cases) {
        // A fresh title per case, so a title still waiting for its retry time cannot refuse the
        // next submission.
        const auto id = submit(QUuid::createUuid().toString());
        model_.rateLimitPromptRun(QStringLiteral("m"), c.retryAfter, *id, kMeeting);
        const auto* limited = std::get_if<PendingNuvraPhase::RateLimited>(&request(*id).phase.value());
        ASSERT_NE(limited, nullptr);
        EXPECT_EQ(clock_.now().msecsTo(limited->retryAt), c.expectedMs);
    }
}

// Puts five requests into five different active phases, which shows that each of these phases
// takes up a place, not just streaming.
TEST_F(PendingNuvraRequestsTest, AtMostFiveActiveRequests) {
    const QList<PendingNuvraPhase> active{PendingNuvraPhase::queued(), PendingNuvraPhase::buildingContext(),
                                          PendingNuvraPhase::connecting(), PendingNuvraPhase::streaming(),
                                          PendingNuvraPhase::retrying(2)};
    QList<QUuid> ids;
    // At most four requests are active before each of these submissions, so the returned id can be
    // dereferenced directly.
    for (qsizetype i = 0; i < active.size(); ++i) {
        ids.append(*submit(QStringLiteral("p%1").arg(i)));
        model_.updatePromptPhase(active.at(i), ids.last(), kMeeting);
    }
    EXPECT_EQ(submit(QStringLiteral("sixth")), std::nullopt);
    // A rate-limited request gives up its place while it waits. That lets the sixth in, which
    // brings the count back to five and shuts out the seventh.
    model_.rateLimitPromptRun(QStringLiteral("m"), 30, ids.at(0), kMeeting);
    EXPECT_TRUE(submit(QStringLiteral("sixth")));
    EXPECT_EQ(submit(QStringLiteral("seventh")), std::nullopt);
    // A duplicate removed on the way to a refusal for capacity stays removed.
    model_.failPromptRun(QStringLiteral("x"), ids.at(1), kMeeting);
    // Failing p1 left four active, and putting p0 back in the queue makes five again. The new p1
    // therefore first displaces its failed namesake and then meets the limit.
    model_.updatePromptPhase(PendingNuvraPhase::queued(), ids.at(0), kMeeting);
    EXPECT_EQ(submit(QStringLiteral("p1")), std::nullopt);
    EXPECT_FALSE(model_.nuvraRequest(ids.at(1), kMeeting));
}

TEST_F(PendingNuvraRequestsTest, SequenceFollowsTheLargestOfRequestsAndRuns) {
    PendingMeeting seeded = meeting();
    PendingNuvraRequest two;
    two.id = QUuid::createUuid();
    two.promptTitle = QStringLiteral("two");
    two.submissionSequence = 2;
    two.phase = PendingNuvraPhase::failed(QStringLiteral("x"));
    PendingNuvraRequest four = two;
    four.id = QUuid::createUuid();
    four.promptTitle = QStringLiteral("four");
    four.submissionSequence = 4;
    ReusablePromptRun seven;
    seven.submissionSequence = 7;
    seeded.nuvraRequests = {two, four};
    // The second run has no sequence and must not disturb the result. The largest number among the
    // requests is 4 and among the runs 7, so the new request gets 7 + 1 = 8.
    seeded.promptRuns = {seven, ReusablePromptRun{}};
    PendingMeetingsModel model(clock_, defaults_, {seeded});
    const auto id =
        model.startPromptRun(QStringLiteral("new"), QStringLiteral("p"), true, NuvraLatencyPolicy::AlwaysFast,
                             std::nullopt, 0, clock_.now(), clock_.now(), kMeeting);
    ASSERT_TRUE(id);
    EXPECT_EQ(model.nuvraRequest(*id, kMeeting)->submissionSequence, 8u);
}

TEST_F(PendingNuvraRequestsTest, StoredRunRemovesItsRequestAndIsOrdered) {
    const auto id = submit(QStringLiteral("Actions"));
    // The draft and the error are set beforehand so that the checks below can show that storing
    // the runs clears both.
    model_.updateAssistantDraft(QStringLiteral("draft"), kMeeting);
    model_.failPromptRun(QStringLiteral("old"), std::nullopt, kMeeting);
    ReusablePromptRun third;
    third.id = QUuid::createUuid();
    third.submissionSequence = 3;
    third.createdAt = clock_.now();
    ReusablePromptRun first;
    first.id = QUuid::createUuid();
    first.submissionSequence = 1;
    // Created a minute after the other run but with the lower sequence, so its place at the front
    // proves that sequence outranks creation time.
    first.createdAt = clock_.now().addSecs(60);
    // Without a request id the run is stored on its own; the next call names a request, which is
    // removed as its run is stored.
    model_.storePromptRun(third, std::nullopt, kMeeting);
    model_.storePromptRun(first, *id, kMeeting);
    EXPECT_EQ(model_.promptRuns(kMeeting), (QList<ReusablePromptRun>{first, third}));
    EXPECT_TRUE(current().nuvraRequests.isEmpty());
    EXPECT_EQ(current().promptErrorMessage, std::nullopt);
    EXPECT_EQ(current().assistantDraft, QString());

    // A request that is gone drops its run.
    ReusablePromptRun late;
    late.id = QUuid::createUuid();
    model_.storePromptRun(late, *id, kMeeting);
    EXPECT_EQ(model_.promptRuns(kMeeting).size(), 2);
    EXPECT_TRUE(model_.promptRuns(QUuid::createUuid()).isEmpty());
}

TEST_F(PendingNuvraRequestsTest, OutcomesForAMissingRequestFollowTheirRules) {
    const QUuid gone = QUuid::createUuid();
    // Compared as a whole after three calls for an unknown request, so a change to any compared
    // field of the meeting would show.
    const PendingMeeting before = current();
    model_.appendPromptResponse(QStringLiteral("text"), gone, kMeeting);
    model_.rateLimitPromptRun(QStringLiteral("m"), 3, gone, kMeeting);
    model_.updatePromptPhase(PendingNuvraPhase::queued(), gone, kMeeting);
    EXPECT_EQ(current(), before);
    // Unlike the calls above, a failure is still reported on the meeting when its request is gone,
    // so the message is not lost.
    model_.failPromptRun(QStringLiteral("failed late"), gone, kMeeting);
    EXPECT_EQ(current().promptErrorMessage, QStringLiteral("failed late"));

    const auto id = submit(QStringLiteral("Actions"));
    model_.updatePromptPhase(PendingNuvraPhase::connecting(), *id, kMeeting);
    // Empty text must not count as the start of the response: the phase stays at connecting until
    // real text arrives.
    model_.appendPromptResponse(QString(), *id, kMeeting);
    EXPECT_EQ(request(*id).phase, PendingNuvraPhase::connecting());
    model_.appendPromptResponse(QStringLiteral("a"), *id, kMeeting);
    model_.appendPromptResponse(QStringLiteral("b"), *id, kMeeting);
    EXPECT_EQ(request(*id).partialResponse, QStringLiteral("ab"));

    model_.failPromptRun(QStringLiteral("x"), std::nullopt, kMeeting);
    // Cancelling without an id clears the error of the meeting and leaves the running request
    // streaming.
    model_.cancelPromptRun(std::nullopt, kMeeting);
    EXPECT_EQ(current().promptErrorMessage, std::nullopt);
    EXPECT_EQ(request(*id).phase, PendingNuvraPhase::streaming());
    // With an id the request stays listed as cancelled, a phase that no longer blocks the same
    // title and prompt.
    model_.cancelPromptRun(*id, kMeeting);
    EXPECT_EQ(request(*id).phase, PendingNuvraPhase::cancelled());
    EXPECT_TRUE(submit(QStringLiteral("Actions")));
}

// Blocking and activity differ in one row: a rate limit whose retry time lies ahead blocks
// duplicates but takes up no active place. When the retry time equals now, it blocks no longer.
TEST(PendingNuvraPhaseTest, BlockingAndActivityByPhase) {
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    const struct {
        const char* name;
        PendingNuvraPhase phase;
        bool blocks;
        bool active;
    } cases[] = {
        {"retrying", PendingNuvraPhase::retrying(1), true, true},
        {"queued", PendingNuvraPhase::queued(), true, true},
        {"building", PendingNuvraPhase::buildingContext(), true, true},
        {"connecting", PendingNuvraPhase::connecting(), true, true},
        {"streaming", PendingNuvraPhase::streaming(), true, true},
        {"rate limited ahead", PendingNuvraPhase::rateLimited(QString(), now.addSecs(1)), true, false},
        {"rate limited now", PendingNuvraPhase::rateLimited(QString(), now), false, false},
        {"failed", PendingNuvraPhase::failed(QString()), false, false},
        {"cancelled", PendingNuvraPhase::cancelled(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.phase.blocksDuplicateSubmission(now), c.blocks);
        EXPECT_EQ(c.phase.isActive(), c.active);
    }
}

// Runs stored in random order, with and without sequences (a rule with cycles), against the model
// under the sanitizers: every stored run is kept exactly once.
TEST_F(PendingNuvraRequestsTest, RandomlyStoredMixedRunsAreAllKept) {
    // The fixed seed repeats the same mix of sequences and creation times in every run, so a
    // failure can be reproduced; the ids still differ.
    QRandomGenerator random(4242);
    QSet<QUuid> stored;
    for (int i = 0; i < 200; ++i) {
        ReusablePromptRun run;
        run.id = QUuid::createUuid();
        if (random.bounded(2) == 0) {
            // The upper bound is exclusive, giving 1 to 29. About half of the 200 runs draw from
            // these 29 values, so equal sequences are bound to occur.
            run.submissionSequence = random.bounded(1, 30);
        }
        run.createdAt = clock_.now().addSecs(random.bounded(-600, 600));
        model_.storePromptRun(run, std::nullopt, kMeeting);
        stored.insert(run.id);
    }
    const QList<ReusablePromptRun> runs = model_.promptRuns(kMeeting);
    QSet<QUuid> ids;
    for (const ReusablePromptRun& run : runs) {
        ids.insert(run.id);
    }
    EXPECT_EQ(ids, stored);
    // The sets alone would hide a run listed twice, as a set keeps one of each id; comparing sizes
    // catches that.
    EXPECT_EQ(runs.size(), stored.size());
}

} // namespace
