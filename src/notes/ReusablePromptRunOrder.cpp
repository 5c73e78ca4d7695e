/*
 * Sorts assistant runs with a recursive merge sort over a pairwise rule that a standard sort could
 * not use.
 */
#include "notes/ReusablePromptRunOrder.h"

namespace corvel::ReusablePromptRunOrder {

// A cycle, for example: A has sequence 1 and time 30, B sequence 2 and time 10, C no sequence and
// time 20. A precedes B by sequence, while B precedes C and C precedes A by time.
bool isBefore(const ReusablePromptRun& a, const ReusablePromptRun& b) {
    if (a.submissionSequence && b.submissionSequence && *a.submissionSequence != *b.submissionSequence) {
        return *a.submissionSequence < *b.submissionSequence;
    }
    return a.createdAt < b.createdAt;
}

QList<ReusablePromptRun> sorted(const QList<ReusablePromptRun>& runs) {
    if (runs.size() < 2) {
        return runs;
    }
    // Five runs split into two and three; with at least two runs neither half is empty, so the
    // recursion ends.
    const qsizetype middle = runs.size() / 2;
    const QList<ReusablePromptRun> left = sorted(runs.mid(0, middle));
    const QList<ReusablePromptRun> right = sorted(runs.mid(middle));
    QList<ReusablePromptRun> merged;
    merged.reserve(runs.size());
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        // The right run goes first only when it is strictly before: ties keep the input order.
        merged.append(isBefore(right[j], left[i]) ? right[j++] : left[i++]);
    }
    while (i < left.size()) {
        merged.append(left[i++]);
    }
    while (j < right.size()) {
        merged.append(right[j++]);
    }
    return merged;
}

} // namespace corvel::ReusablePromptRunOrder
