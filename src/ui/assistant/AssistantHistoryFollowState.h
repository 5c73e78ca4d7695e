#pragma once

namespace corvel {

// Whether the assistant history keeps to its newest entry, and whether something arrived while the
// reader was scrolled away from it. Starts following with nothing new.
struct AssistantHistoryFollowState {
    bool isFollowingLatest = true;
    bool hasNewActivity = false;

    friend bool operator==(const AssistantHistoryFollowState&, const AssistantHistoryFollowState&) = default;
};

} // namespace corvel
