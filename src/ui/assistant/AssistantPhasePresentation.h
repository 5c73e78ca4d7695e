#pragma once

#include "detection/pending/PendingNuvraPhase.h"
#include "foundation/AppLanguage.h"

#include <QString>

namespace corvel {

// The symbol and text that stand for a live request's phase, resolved in `language` when made.
struct AssistantPhasePresentation {
    QString systemImage;
    QString title;

    AssistantPhasePresentation(const PendingNuvraPhase& phase, AppLanguage language);

    // Seconds rounded up to a whole number and kept within [0, INT_MAX]; NaN counts as 0.
    static int wholeSecondsUp(double seconds);
    // A request on its way: queued, building context, connecting, streaming or retrying.
    static bool isInProgress(const PendingNuvraPhase& phase);
};

} // namespace corvel
