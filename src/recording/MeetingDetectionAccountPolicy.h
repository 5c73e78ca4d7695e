#pragma once

#include "account/RecordingAuthorization.h"
#include "notices/UpdateRequirement.h"

#include <optional>

namespace corvel {

// Whether meeting detection may offer to record, judged from the account alone.
namespace MeetingDetectionAccountPolicy {

// False while the service refuses this build or recording is not allowed; allowed without an
// entitlement offers; with one, only when its plan transcribes live.
bool offersRecording(const RecordingAuthorization& authorization,
                     const std::optional<UpdateRequirement>& updateRequirement);

} // namespace MeetingDetectionAccountPolicy

} // namespace corvel
