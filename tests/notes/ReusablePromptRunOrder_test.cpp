#include "notes/ReusablePromptRunOrder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using corvel::ReusablePromptRun;

namespace {

const QDateTime kBase(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);

ReusablePromptRun run(const char* title, std::optional<quint64> sequence, int minute) {
    ReusablePromptRun result;
    result.id = QUuid::createUuid();
    result.promptTitle = QString::fromLatin1(title);
    result.submissionSequence = sequence;
    result.createdAt = kBase.addSecs(minute * 60);
    return result;
}

QStringList titles(const QList<ReusablePromptRun>& runs) {
    QStringList result;
    for (const ReusablePromptRun& r : runs) {
        result.append(r.promptTitle);
    }
    return result;
}

TEST(ReusablePromptRunOrderTest, SequencesWinWhenBothDifferElseCreationTime) {
    using corvel::ReusablePromptRunOrder::sorted;
    EXPECT_EQ(titles(sorted({run("three", 3, 0), run("one", 1, 5)})), (QStringList{"one", "three"}));
    EXPECT_EQ(titles(sorted({run("late", std::nullopt, 5), run("early", std::nullopt, 0)})),
              (QStringList{"early", "late"}));
    EXPECT_EQ(titles(sorted({run("late", 2, 5), run("early", 2, 0)})), (QStringList{"early", "late"}));
    // Equal in every ordered field: input order.
    EXPECT_EQ(titles(sorted({run("a", 2, 1), run("b", 2, 1), run("c", std::nullopt, 1)})),
              (QStringList{"a", "b", "c"}));
}

// Runs with and without sequences make the rule cyclic (a:1@10 < b:2@0, b < c:-@5 by time, c < a by
// time). No standard sort may be given such a rule; the merge must still give a permutation, keep
// runs the rule cannot separate in input order, and never read outside the list (sanitizers).
TEST(ReusablePromptRunOrderTest, MixedRunsStayAPermutationAndSequencedRunsKeepTheirOrder) {
    const auto a = run("a", 1, 10);
    const auto b = run("b", 2, 0);
    const auto c = run("c", std::nullopt, 5);
    EXPECT_TRUE(corvel::ReusablePromptRunOrder::isBefore(a, b));
    EXPECT_TRUE(corvel::ReusablePromptRunOrder::isBefore(b, c));
    EXPECT_TRUE(corvel::ReusablePromptRunOrder::isBefore(c, a));

    QRandomGenerator random(20261216);
    for (int round = 0; round < 300; ++round) {
        QList<ReusablePromptRun> runs;
        const int count = random.bounded(0, 40);
        for (int i = 0; i < count; ++i) {
            std::optional<quint64> sequence;
            if (random.bounded(3) != 0) {
                sequence = random.bounded(1, 12);
            }
            runs.append(run("r", sequence, random.bounded(0, 20)));
        }
        const QList<ReusablePromptRun> result = corvel::ReusablePromptRunOrder::sorted(runs);
        ASSERT_EQ(result.size(), runs.size());
        QSet<QUuid> ids;
        for (const ReusablePromptRun& r : result) {
            ids.insert(r.id);
        }
        QSet<QUuid> inputIDs;
        for (const ReusablePromptRun& r : runs) {
            inputIDs.insert(r.id);
        }
        EXPECT_EQ(ids, inputIDs);
        // Among runs that all carry sequences the rule is a strict weak order: sorted and stable.
        QList<ReusablePromptRun> sequenced;
        for (const ReusablePromptRun& r : runs) {
            if (r.submissionSequence) {
                sequenced.append(r);
            }
        }
        const QList<ReusablePromptRun> sortedSequenced = corvel::ReusablePromptRunOrder::sorted(sequenced);
        QList<ReusablePromptRun> expected = sequenced;
        std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
            if (*x.submissionSequence != *y.submissionSequence) {
                return *x.submissionSequence < *y.submissionSequence;
            }
            return x.createdAt < y.createdAt;
        });
        EXPECT_EQ(sortedSequenced, expected);
    }
}

} // namespace
