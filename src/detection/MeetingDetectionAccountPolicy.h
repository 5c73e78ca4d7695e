#pragma once

#include "account/RecordingAuthorization.h"
#include "notices/UpdateRequirement.h"

#include <optional>

namespace corvel {

// Whether a detected meeting may be offered for recording, given what the account allows now. Pure.
class MeetingDetectionAccountPolicy {
public:
    MeetingDetectionAccountPolicy() = delete;

    // False while the service refuses this build or the account may not record; an allowed account
    // with a verified entitlement is offered recording only when its plan has realtime transcription.
    static bool offersRecording(const RecordingAuthorization& authorization,
                                const std::optional<UpdateRequirement>& updateRequirement);
};

} // namespace corvel
