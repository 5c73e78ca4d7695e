/*
 * Turns an entitlement into a stop time in seconds. It takes the smaller of the monthly and daily
 * allowance, subtracts a buffer, and caps the outcome at the fixed maximum. The reason and window
 * returned tell which rule won.
 */
#include "recording/RecordingDurationLimit.h"

#include "api/APIEntitlement.h"

#include <algorithm>

namespace corvel {

RecordingDurationLimit
RecordingDurationLimit::forEntitlement(const std::optional<APIEntitlement>& entitlement,
                                       const QDateTime& now) {
    if (!entitlement) {
        return {kMaximumRecordingDuration, RecordingDurationLimitReason::allowanceUnknown, std::nullopt};
    }
    const RecordingDurationLimit maximum{kMaximumRecordingDuration,
                                         RecordingDurationLimitReason::sessionMaximum, std::nullopt};
    const qint64 monthly = entitlement->monthlyRemainingSeconds();
    const std::optional<qint64> daily = entitlement->remainingDailySeconds(now);
    const qint64 smallest = daily ? std::min(monthly, *daily) : monthly;
    // With 9 seconds left the recording still gets the full maximum, since the allowance is not
    // what ends it.
    if (monthly < 0 || smallest < kMinimumTranscribableSeconds) {
        return maximum;
    }

    qint64 remaining = 0;
    APIQuotaWindow window = APIQuotaWindow::month;
    const std::optional<qint64> perDay = entitlement->limits.transcriptionSecondsPerDay;
    if (perDay && entitlement->dayEnd && now >= *entitlement->dayEnd) {
        // A new day has begun: today's use counts as nothing yet.
        const qint64 fullDay = std::max<qint64>(*perDay, 0);
        remaining = std::min(fullDay, monthly);
        // A full day of 3600 against 1800 left in the month gives 1800 and month; equal values
        // also name the month.
        window = fullDay < monthly ? APIQuotaWindow::day : APIQuotaWindow::month;
    } else {
        remaining = smallest;
        window = entitlement->bindingWindow(now);
    }

    // With 600 left the stop comes at 595; 5 or less is used whole, so the subtraction never
    // reaches zero or below.
    const double stopAt = remaining > static_cast<qint64>(kTranscriptionAllowanceStopBuffer)
                              ? static_cast<double>(remaining) - kTranscriptionAllowanceStopBuffer
                              : static_cast<double>(remaining);
    // An allowance of 10805 gives exactly 10800, which is not below the maximum, so the session
    // maximum is reported.
    if (stopAt < kMaximumRecordingDuration) {
        return {stopAt, RecordingDurationLimitReason::transcriptionAllowance, window};
    }
    return maximum;
}

} // namespace corvel
