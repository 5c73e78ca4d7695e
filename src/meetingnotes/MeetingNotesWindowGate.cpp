/*
 * Picks the one page the notes window shows, without keeping any state. choose trusts its first
 * argument: it tests neither the source nor the recording state, so a requirement must pass
 * through blockingUpdateRequirement first. A requirement that blocks hides the welcome step as
 * well.
 */
#include "meetingnotes/MeetingNotesWindowGate.h"

#include "notices/WelcomeFlowPolicy.h"

namespace corvel {

std::optional<UpdateRequirement>
MeetingNotesWindowGate::blockingUpdateRequirement(const std::optional<UpdateRequirement>& requirement,
                                                  RecordingState state, int activeTranscriptionCount) {
    if (!requirement || requirement->source != UpdateRequirementSource::refused) {
        return std::nullopt;
    }
    if (state == RecordingState::recording || activeTranscriptionCount > 0) {
        return std::nullopt;
    }
    return requirement;
}

MeetingNotesWindowGate
MeetingNotesWindowGate::choose(const std::optional<UpdateRequirement>& blockingRequirement,
                               AccountStatusKind status, bool hasCompletedOnboarding) {
    if (blockingRequirement) {
        return {Kind::updateRequired, blockingRequirement, std::nullopt};
    }
    if (const std::optional<WelcomeStep> step =
            WelcomeFlowPolicy::startingStep(status, hasCompletedOnboarding)) {
        return {Kind::welcome, std::nullopt, step};
    }
    // The member initialisers make this Kind::layout with both optionals empty, so two layout
    // gates compare equal.
    return {};
}

} // namespace corvel
