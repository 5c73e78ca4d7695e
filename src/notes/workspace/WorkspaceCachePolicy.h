#pragma once

#include <QtGlobal>

namespace corvel {

class UserDefaults;

// The size limits of the workspace cache, in bytes, from the user defaults
// "workspaceNoteCacheLimitMB" (default 256) and "workspaceAudioCacheLimitMB" (default 2048).
struct WorkspaceCachePolicy {
    static constexpr qint64 defaultNoteLimitMB = 256;
    static constexpr qint64 defaultAudioLimitMB = 2048;

    qint64 noteLimitBytes = defaultNoteLimitMB * 1048576;
    qint64 audioLimitBytes = defaultAudioLimitMB * 1048576;

    // A negative value counts as 0; a value whose byte count would pass the 64-bit range is held at
    // the largest one that fits.
    static WorkspaceCachePolicy stored(const UserDefaults& defaults);
    friend bool operator==(const WorkspaceCachePolicy&, const WorkspaceCachePolicy&) = default;
};

} // namespace corvel
