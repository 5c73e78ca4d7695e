/*
 * Decides on live transcription through a chain of early refusals that ends with the plan's
 * realtime switch.
 */
#include "recording/LiveTranscriptionAdmission.h"

#include "recording/RecordingDurationLimit.h"

#include <algorithm>

namespace corvel::LiveTranscriptionAdmission {

bool admits(const RecordingAuthorization& authorization, const QDateTime& now) {
    if (!authorization.isAllowed()) {
        return false;
    }
    const auto& entitlement = authorization.entitlement();
    if (!entitlement) {
        return true;
    }
    const qint64 monthly = entitlement->monthlyRemainingSeconds();
    if (monthly < 0) {
        return false;
    }
    const auto daily = entitlement->remainingDailySeconds(now);
    // The tighter allowance counts: 500 seconds left this month but 8 today give 8, below the
    // minimum of 10. Without a daily figure the monthly one decides.
    const qint64 remaining = daily ? std::min(monthly, *daily) : monthly;
    if (remaining < RecordingDurationLimit::kMinimumTranscribableSeconds) {
        return false;
    }
    return entitlement->limits.realtimeEnabled;
}

} // namespace corvel::LiveTranscriptionAdmission
