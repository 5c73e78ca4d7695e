#pragma once

#include "notes/ReusablePromptRun.h"

#include <QList>

namespace corvel {

// The order of a note's or a pending meeting's assistant runs: by submission sequence when both
// runs carry one and they differ, else by creation time. The rule is not transitive (runs with and
// without a sequence can form a cycle), so no standard sort may use it: `sorted` is a stable merge
// that only ever asks whether one run comes strictly before another.
namespace ReusablePromptRunOrder {

bool isBefore(const ReusablePromptRun& a, const ReusablePromptRun& b);
// Equal runs, and runs the rule cannot tell apart, keep their input order.
QList<ReusablePromptRun> sorted(const QList<ReusablePromptRun>& runs);

} // namespace ReusablePromptRunOrder
} // namespace corvel
