/*
 * Drives the repository through a fixture whose clock moves only when a test advances it, so the
 * 0.35 delay before an update is indexed can be checked exactly. Updates go in through schedule()
 * and wait on that clock, while ask() runs a whole context call and returns its snapshot. state()
 * then shows what the index holds: version, passages, cached queries and how many term
 * computations were made. Cancelled waits and started calls finish in their own time, so those
 * tests poll with spinUntil before they look.
 */
#include "assistant/NuvraContextBuilder.h"
#include "assistant/NuvraContextRepository.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;
using corvel::test::runSync;
using corvel::test::spinUntil;
using corvel::test::startTask;

namespace {

const QUuid kMeeting = QUuid::fromString(QStringLiteral("{4b1d6f0e-93a5-4c3e-8a57-2f3c1f1e9a01}"));
const QDateTime kUpdated(QDate(2026, 2, 3), QTime(11, 30), Qt::UTC);

// Turn i depends on i alone, so a shorter list is a prefix of a longer one and the tests can grow
// or cut a transcript at will. For i = 7 the speaker is "Speaker 1" (7 % 3) and the topic "hiring"
// (7 % 6 = 1).
QList<SpeakerTurn> meetingTurns(int count) {
    static const char* const kTopics[] = {"budget", "hiring", "roadmap", "pricing", "launch", "security"};
    QList<SpeakerTurn> turns;
    for (int i = 0; i < count; ++i) {
        const QString topic = QString::fromLatin1(kTopics[i % 6]);
        turns.append({QStringLiteral("Speaker %1").arg(i % 3),
                      QStringLiteral("Turn %1 talks about the %2 plan and what follows from it for the team.")
                          .arg(i)
                          .arg(topic),
                      std::nullopt, std::nullopt});
    }
    return turns;
}

// The blank line between turns must agree with how the repository splits text: the tests expect
// one passage for each of these turns.
QString transcriptOf(const QList<SpeakerTurn>& turns) {
    QStringList lines;
    for (const SpeakerTurn& turn : turns) {
        lines.append(turn.speaker + QStringLiteral(": ") + turn.text);
    }
    return lines.join(QStringLiteral("\n\n"));
}

// Members are initialised in declaration order, so clock has to stay above repository, whose
// constructor takes it. The 12 is the number of cached questions and 0.35 the quiet time.
class NuvraContextRepositoryTest : public ::testing::Test {
protected:
    // Gives nullopt as long as nothing has been indexed for the meeting, which is how the tests
    // tell "no index" from an index without passages.
    std::optional<NuvraContextIndex::State> state() { return runSync(repository->indexState(kMeeting)); }

    // Returns at once; nothing is indexed until the clock has moved 0.35 past the last accepted
    // call.
    void schedule(const QList<SpeakerTurn>& turns, qint64 version) {
        repository->scheduleUpdate(kMeeting, transcriptOf(turns), turns, version, kUpdated);
    }

    NuvraContextSnapshot ask(const QString& query, const QList<SpeakerTurn>& turns, qint64 version,
                             NuvraContextProfile profile = NuvraContextProfile::standard) {
        return runSync(
            repository->context(kMeeting, query, profile, transcriptOf(turns), turns, version, kUpdated));
    }

    ManualClock clock;
    std::unique_ptr<NuvraContextRepository> repository =
        std::make_unique<NuvraContextRepository>(12, 0.35, clock);
};

} // namespace

TEST_F(NuvraContextRepositoryTest, QuickUpdatesIndexOnlyTheLastVersionAQuietSpellAfterIt) {
    const QList<SpeakerTurn> turns = meetingTurns(5);
    for (int version = 1; version <= 5; ++version) {
        schedule(turns.mid(0, version), version);
        clock.advance(0.1);
    }
    // Five calls leave one sleeper: a newer version replaces the wait of the one before it.
    EXPECT_EQ(clock.sleeperCount(), 1);
    // Version 5 was scheduled 0.1 ago, so this brings the wait to 0.34 of 0.35, just short of
    // indexing.
    clock.advance(0.24);
    EXPECT_EQ(state(), std::nullopt);

    // Not newer than the pending update: ignored, and the running wait is left alone.
    schedule(turns.mid(0, 2), 4);
    // The value is the time left, 0.35 - 0.1 - 0.24 = 0.01. Had the ignored call restarted the
    // wait, it would be 0.35.
    EXPECT_DOUBLE_EQ(clock.nextDeadline(), 0.01);
    clock.advance(0.01);
    const std::optional<NuvraContextIndex::State> indexed = state();
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->version, 5);
    // IDs are given out from 1, one for each passage, and each new passage costs one term
    // computation.
    EXPECT_EQ(indexed->chunkIDs, (QList<quint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(indexed->termComputationCount, 5);

    // Not newer than the index: ignored.
    schedule(turns.mid(0, 1), 5);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(NuvraContextRepositoryTest, GrowthAtTheEndRecomputesOnlyTheChangedPassages) {
    QList<SpeakerTurn> turns = meetingTurns(40);
    schedule(turns, 1);
    clock.advance(0.35);
    ASSERT_EQ(state()->termComputationCount, 40);

    // Changing the last turn and adding another touches two passages, so the running count goes
    // from 40 to 42 and not to 81.
    turns.last().text += QStringLiteral(" And one more sentence.");
    turns.append({QStringLiteral("Ann"), QStringLiteral("A new turn."), {}, {}});
    schedule(turns, 2);
    clock.advance(0.35);
    const NuvraContextIndex::State grown = *state();
    EXPECT_EQ(grown.version, 2);
    EXPECT_EQ(grown.termComputationCount, 42);
    QList<quint64> expectedIDs;
    // Unchanged passages keep IDs 1 to 39. The edited one is treated as new and gets 41, the added
    // one 42, and ID 40 is not used again.
    for (quint64 id = 1; id <= 39; ++id) {
        expectedIDs.append(id);
    }
    expectedIDs << 41 << 42;
    EXPECT_EQ(grown.chunkIDs, expectedIDs);
}

TEST_F(NuvraContextRepositoryTest, LongPassagesAreIndexedInPiecesOf4000AndAnEmptyTranscriptHasNone) {
    const QString long9000(9000, QLatin1Char('w'));
    // No update was scheduled, so the call has to build the index itself. The turn list is empty,
    // which leaves the transcript text as the source of the passages.
    const NuvraContextSnapshot snapshot = runSync(repository->context(
        kMeeting, QStringLiteral("q"), NuvraContextProfile::quick, long9000, {}, 1, kUpdated));
    EXPECT_EQ(snapshot.originalCharacterCount, 9000);
    const QList<QString> pieces = state()->chunkTexts;
    // 9000 characters split as 4000 + 4000 + 1000; the last piece is not padded or merged.
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces.at(0).size(), 4000);
    EXPECT_EQ(pieces.at(1).size(), 4000);
    EXPECT_EQ(pieces.at(2).size(), 1000);

    // A fresh ID keeps this part apart from the index built above.
    const QUuid other = QUuid::createUuid();
    EXPECT_EQ(runSync(repository->context(other, QStringLiteral("q"), NuvraContextProfile::extended,
                                          QStringLiteral(" \n "), {}, 3, kUpdated)),
              (NuvraContextSnapshot{QString(), 3, kUpdated, 0}));
    // A transcript of white space still creates an index, one without passages, so state() has a
    // value here.
    EXPECT_TRUE(runSync(repository->indexState(other))->chunkTexts.isEmpty());
}

TEST_F(NuvraContextRepositoryTest, SnapshotsFollowTheBuildersSelection) {
    // 400 turns come to about 35,000 characters, more than the 24000 of the largest profile, so a
    // selection has to be made for each profile.
    const QList<SpeakerTurn> turns = meetingTurns(400);
    for (const NuvraContextProfile profile :
         {NuvraContextProfile::quick, NuvraContextProfile::standard, NuvraContextProfile::extended}) {
        // The builder works straight from the transcript and serves as the reference: going
        // through the index must not change the snapshot.
        const NuvraContextBuilder builder{characterBudget(profile), recentCharacterBudget(profile)};
        const QString query = QStringLiteral("What did we decide about Pricing and the roadmap?");
        EXPECT_EQ(ask(query, turns, 9, profile),
                  builder.build(query, transcriptOf(turns), turns, 9, kUpdated))
            << rawValue(profile).toStdString();
    }
}

TEST_F(NuvraContextRepositoryTest, VersionsDecideBetweenTheIndexAndTheCallersTranscript) {
    const QList<SpeakerTurn> turns = meetingTurns(400);
    const QList<SpeakerTurn> fewer = meetingTurns(300);
    const NuvraContextSnapshot first = ask(QStringLiteral("budget"), turns, 4);

    // Same version, other text: the index is used as it is.
    EXPECT_EQ(ask(QStringLiteral("budget"), fewer, 4), first);
    // Still 400, so the 300 turns passed with the same version were not indexed.
    EXPECT_EQ(state()->termComputationCount, 400);

    // Older than the index: built from the caller's own transcript, nothing cached.
    const NuvraContextBuilder standard{18000, 9000};
    EXPECT_EQ(ask(QStringLiteral("hiring"), fewer, 3),
              standard.build(QStringLiteral("hiring"), transcriptOf(fewer), fewer, 3, kUpdated));
    // "hiring" is missing from the list because the answer for the older version bypassed the
    // cache.
    EXPECT_EQ(state()->cachedQueries, QList<QString>{QStringLiteral("budget")});

    // A caller at least as new as the pending update takes its place; the update is never applied.
    schedule(fewer, 6);
    ASSERT_EQ(clock.sleeperCount(), 1);
    const NuvraContextSnapshot newer = ask(QStringLiteral("budget"), turns, 6);
    EXPECT_EQ(newer, standard.build(QStringLiteral("budget"), transcriptOf(turns), turns, 6, kUpdated));
    // The replaced wait may leave the clock slightly after ask() has returned, hence the polling.
    EXPECT_TRUE(spinUntil([&] { return clock.sleeperCount() == 0; }));
    clock.advance(1);
    EXPECT_EQ(state()->version, 6);
    // Both candidates carry version 6, so the passage count tells them apart: 400 from the caller,
    // 300 from the dropped update.
    EXPECT_EQ(state()->chunkTexts.size(), 400);
}

TEST_F(NuvraContextRepositoryTest, RepeatedQuestionsHitTheCacheAndTheThirteenthEvictsTheLeastRecent) {
    const QList<SpeakerTurn> turns = meetingTurns(400);
    const NuvraContextSnapshot first = ask(QStringLiteral("What about the budget?"), turns, 1);
    // The key is the question in lower case, trimmed, with each run of white space reduced to one
    // space, so this spelling finds the first entry.
    EXPECT_EQ(ask(QStringLiteral("  what ABOUT\tthe   budget? "), turns, 1), first);
    EXPECT_EQ(state()->cachedQueries, QList<QString>{QStringLiteral("what about the budget?")});

    QList<QString> expected{QStringLiteral("what about the budget?")};
    for (int i = 1; i < 12; ++i) {
        ask(QStringLiteral("question %1").arg(i), turns, 1);
        expected.append(QStringLiteral("question %1").arg(i));
    }
    // Keys are listed from least to most recently used.
    EXPECT_EQ(state()->cachedQueries, expected);
    // A hit makes its key the most recent; the thirteenth question then evicts "question 1".
    ask(QStringLiteral("WHAT about the budget?"), turns, 1);
    ask(QStringLiteral("question 12"), turns, 1);
    // The first removal takes out the budget question, which is added again at the end as most
    // recent; the second takes out the evicted "question 1".
    expected.removeFirst();
    expected.removeFirst();
    expected << QStringLiteral("what about the budget?") << QStringLiteral("question 12");
    EXPECT_EQ(state()->cachedQueries, expected);

    // Another profile is another key; an applied update empties the cache.
    ask(QStringLiteral("question 12"), turns, 1, NuvraContextProfile::quick);
    // The cache was already full, so the added key pushes out the oldest one and the size stays at
    // 12.
    EXPECT_EQ(state()->cachedQueries.size(), 12);
    schedule(meetingTurns(401), 2);
    clock.advance(0.35);
    EXPECT_TRUE(state()->cachedQueries.isEmpty());
}

TEST_F(NuvraContextRepositoryTest, RemovingAMeetingDropsItsPendingUpdate) {
    schedule(meetingTurns(3), 1);
    repository->remove(kMeeting);
    // Removal cancels the wait. Moving the clock well past 0.35 afterwards shows that no index
    // appears.
    EXPECT_TRUE(spinUntil([&] { return clock.sleeperCount() == 0; }));
    clock.advance(1);
    EXPECT_EQ(state(), std::nullopt);
}

TEST_F(NuvraContextRepositoryTest, ACancelledCallEndsWithCancellationAndCachesNothing) {
    const QList<SpeakerTurn> turns = meetingTurns(400);
    CancellationSource cancelled;
    cancelled.cancel();
    // The token is cancelled before the call starts, so not even an index is left behind.
    EXPECT_THROW(runSync(repository->context(kMeeting, QStringLiteral("q"), NuvraContextProfile::standard,
                                             transcriptOf(turns), turns, 1, kUpdated, cancelled.token())),
                 CancellationError);
    EXPECT_EQ(state(), std::nullopt);

    // Cancelled while the worker runs: the call ends with cancellation and caches nothing.
    CancellationSource source;
    const auto outcome =
        startTask(repository->context(kMeeting, QStringLiteral("budget"), NuvraContextProfile::standard,
                                      transcriptOf(turns), turns, 1, kUpdated, source.token()));
    source.cancel();
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    // The call may finish before the cancellation reaches it, so success is accepted too. If it
    // did fail, an index may exist but without a cached query.
    if (outcome->error) {
        EXPECT_TRUE(outcome->errorAs<CancellationError>());
        const std::optional<NuvraContextIndex::State> indexed = state();
        EXPECT_TRUE(!indexed || indexed->cachedQueries.isEmpty());
    }
}

TEST_F(NuvraContextRepositoryTest, TheRepositoryMayGoWhileACallAwaitsAndWhileAnUpdateWaits) {
    const QList<SpeakerTurn> turns = meetingTurns(400);
    schedule(turns, 1);
    const auto outcome =
        startTask(repository->context(kMeeting, QStringLiteral("budget"), NuvraContextProfile::standard,
                                      transcriptOf(turns), turns, 2, kUpdated));
    // The started call must not depend on the repository object staying alive: it still has to
    // complete with a value for version 2.
    repository.reset();
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->value->transcriptVersion, 2);
    // Runs past the 0.35 delay, so a wait that outlived the repository would wake here with its
    // owner gone.
    clock.advance(1);
}
