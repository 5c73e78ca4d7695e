/*
 * Three tests in order, the first refusal deciding: refused build, disallowed account, then the
 * plan's realtime limit.
 */
#include "detection/MeetingDetectionAccountPolicy.h"

namespace corvel {

bool MeetingDetectionAccountPolicy::offersRecording(
    const RecordingAuthorization& authorization, const std::optional<UpdateRequirement>& updateRequirement) {
    if (updateRequirement && updateRequirement->source == UpdateRequirementSource::refused) {
        return false;
    }
    if (!authorization.isAllowed()) {
        return false;
    }
    const auto& entitlement = authorization.entitlement();
    // A missing entitlement does not block an account that is allowed.
    return !entitlement || entitlement->limits.realtimeEnabled;
}

} // namespace corvel
