/*
 * Holds two default delay lists and picks the wait for a given round.
 */
#include "finalization/FinalizationWaits.h"

#include <algorithm>

namespace corvel::FinalizationWaits {

QList<double> defaultServerNoteWatchDelays() {
    return {2, 3, 5, 8, 13, 20, 30, 45, 60};
}

QList<double> defaultRecordingRepairDelays() {
    return {2, 5, 15, 60};
}

double pick(const QList<double>& delays, qint64 attempt) {
    if (delays.isEmpty()) {
        return kEmptyListWait;
    }
    // With the repair delays, attempt 1 gives 5, while attempt 7 is clamped to index 3 and gives
    // 60.
    return delays.at(std::clamp<qint64>(attempt, 0, delays.size() - 1));
}

} // namespace corvel::FinalizationWaits
