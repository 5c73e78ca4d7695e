/*
 * Decides whether to offer a recording: a refused update or a disallowed account says no, then a
 * known plan needs realtime.
 */
#include "recording/MeetingDetectionAccountPolicy.h"

namespace corvel::MeetingDetectionAccountPolicy {

bool offersRecording(const RecordingAuthorization& authorization,
                     const std::optional<UpdateRequirement>& updateRequirement) {
    // A requirement from another source does not block the offer.
    if (updateRequirement && updateRequirement->source == UpdateRequirementSource::refused) {
        return false;
    }
    if (!authorization.isAllowed()) {
        return false;
    }
    const auto& entitlement = authorization.entitlement();
    return !entitlement || entitlement->limits.realtimeEnabled;
}

} // namespace corvel::MeetingDetectionAccountPolicy
