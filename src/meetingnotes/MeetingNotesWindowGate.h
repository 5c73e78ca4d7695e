#pragma once

#include "notices/AccountStatusKind.h"
#include "notices/UpdateRequirement.h"
#include "notices/WelcomeStep.h"
#include "recording/RecordingState.h"

#include <optional>

namespace corvel {

// What the notes window shows as a whole: the update page while the service refuses this version and
// nothing records or transcribes, else the welcome flow while the policy gives it a step, else the
// three panes. Pure.
struct MeetingNotesWindowGate {
    enum class Kind { updateRequired, welcome, layout };

    Kind kind = Kind::layout;
    std::optional<UpdateRequirement> requirement; // updateRequired
    std::optional<WelcomeStep> welcomeStep;       // welcome

    // The requirement when it blocks: refused by the service, no recording running, no transcription.
    // An advertised minimum never blocks.
    static std::optional<UpdateRequirement>
    blockingUpdateRequirement(const std::optional<UpdateRequirement>& requirement, RecordingState state,
                              int activeTranscriptionCount);
    static MeetingNotesWindowGate choose(const std::optional<UpdateRequirement>& blockingRequirement,
                                         AccountStatusKind status, bool hasCompletedOnboarding);

    friend bool operator==(const MeetingNotesWindowGate&, const MeetingNotesWindowGate&) = default;
};

} // namespace corvel
