/*
 * Turns an entitlement into fixed warning points, then checks them against the running length of
 * the recording. The entitlement is read once, in make; after that warning only subtracts the
 * elapsed time and notes which points are used up. Keep calling it on the same value, since a copy
 * has its own record of delivered points.
 */
#include "recording/RecordingQuotaWarningSession.h"

#include "api/APIEntitlement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvel {
namespace {

// Warning points chosen by the size of the allowance: short allowances are warned about in
// minutes, long ones an hour ahead.
QList<qint64> thresholdTable(qint64 limit) {
    // A limit on the boundary takes the shorter table: 2700 starts at 600, 2701 at 1800.
    if (limit <= 2700)
        return {600, 300, 60};
    if (limit <= 14400)
        return {1800, 600, 60};
    return {3600, 900, 300};
}

qint64 elapsedSeconds(double duration) {
    // Written as a negated comparison so that NaN also counts as 0.
    if (!(duration > 0))
        return 0;
    // The cap keeps the cast within qint64, even for infinity.
    return static_cast<qint64>(std::min(std::trunc(duration), 9.0e15));
}

} // namespace

std::optional<RecordingQuotaWarningSession>
RecordingQuotaWarningSession::make(const APIEntitlement& entitlement, const QUuid& sessionID,
                                   const QDateTime& now) {
    const APIQuotaWindow window = entitlement.bindingWindow(now);
    const qint64 monthly = std::max<qint64>(0, entitlement.monthlyRemainingSeconds());
    const auto daily = entitlement.remainingDailySeconds(now);
    // The tighter allowance counts, whichever window binds: 900 left today and 600 this month give
    // 600.
    const qint64 remaining = daily ? std::min(*daily, monthly) : monthly;

    std::optional<qint64> limit;
    if (window == APIQuotaWindow::day)
        limit = entitlement.limits.transcriptionSecondsPerDay;
    else
        limit = entitlement.limits.transcriptionSeconds;
    if (!limit || *limit <= 0 || remaining <= 0)
        return std::nullopt;

    QList<qint64> thresholds;
    for (const qint64 threshold : thresholdTable(*limit)) {
        // A limit of 600 keeps only 300 and 60.
        if (threshold < *limit)
            thresholds.append(threshold);
    }
    if (thresholds.isEmpty())
        return std::nullopt;
    return RecordingQuotaWarningSession{sessionID, window, remaining, thresholds, {}};
}

std::optional<RecordingQuotaWarning> RecordingQuotaWarningSession::warning(double afterRecordingDuration) {
    const qint64 remaining = initialRemainingSeconds - elapsedSeconds(afterRecordingDuration);
    if (remaining <= 0)
        return std::nullopt;
    std::optional<qint64> smallestPassed;
    for (const qint64 threshold : thresholds) {
        // With 1000 left at the start and points 600, 300 and 60, a first call at 750 seconds
        // leaves 250: 600 and 300 are both marked and 300 is announced.
        if (threshold >= remaining && !deliveredThresholds.contains(threshold)) {
            deliveredThresholds.insert(threshold);
            smallestPassed = smallestPassed ? std::min(*smallestPassed, threshold) : threshold;
        }
    }
    if (!smallestPassed)
        return std::nullopt;
    return RecordingQuotaWarning{sessionID, window, remaining, *smallestPassed};
}

} // namespace corvel
