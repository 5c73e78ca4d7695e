/*
 * Turns the two megabyte settings in the user defaults into byte limits, using the header's
 * default for a key that is not set.
 */
#include "notes/workspace/WorkspaceCachePolicy.h"

#include "foundation/UserDefaults.h"

#include <QString>

#include <algorithm>
#include <limits>

namespace corvel {

namespace {

qint64 limitBytes(const UserDefaults& defaults, const QString& key, qint64 fallbackMB) {
    const qint64 megabytes = defaults.contains(key) ? defaults.integerValue(key) : fallbackMB;
    constexpr qint64 largest = std::numeric_limits<qint64>::max() / 1048576;
    // Clamping before the multiplication keeps the product within 64 bits: -5 gives 0, and 256
    // gives 268435456.
    return std::clamp<qint64>(megabytes, 0, largest) * 1048576;
}

} // namespace

WorkspaceCachePolicy WorkspaceCachePolicy::stored(const UserDefaults& defaults) {
    WorkspaceCachePolicy policy;
    policy.noteLimitBytes =
        limitBytes(defaults, QStringLiteral("workspaceNoteCacheLimitMB"), defaultNoteLimitMB);
    policy.audioLimitBytes =
        limitBytes(defaults, QStringLiteral("workspaceAudioCacheLimitMB"), defaultAudioLimitMB);
    return policy;
}

} // namespace corvel
