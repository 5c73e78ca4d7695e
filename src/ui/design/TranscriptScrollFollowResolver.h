#pragma once

#include <optional>

namespace corvel {

// The decision whether a live transcript keeps following its newest line. Reaching the end turns
// following on; leaving it turns following off only when the user scrolled up, since content growth
// and programmatic scrolls also move the end away.
struct TranscriptScrollFollowResolver {
    bool isFollowingLatest = true;

    // Applies one measurement; the new value when it changed, nothing otherwise.
    std::optional<bool> resolve(bool pinned, bool upwardUserScroll) {
        if (pinned && !isFollowingLatest) {
            isFollowingLatest = true;
            return true;
        }
        if (!pinned && isFollowingLatest && upwardUserScroll) {
            isFollowingLatest = false;
            return false;
        }
        return std::nullopt;
    }

    friend bool operator==(const TranscriptScrollFollowResolver&,
                           const TranscriptScrollFollowResolver&) = default;
};

} // namespace corvel
