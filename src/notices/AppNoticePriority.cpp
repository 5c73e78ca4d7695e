/*
 * Maps a number back to a priority by exact match: 200 gives actionable, while 250 gives none
 * rather than the nearest level.
 */
#include "notices/AppNoticePriority.h"

namespace corvel {

std::optional<AppNoticePriority> appNoticePriorityFromRawValue(int rawValue) {
    switch (rawValue) {
    case 100:
        return AppNoticePriority::informational;
    case 200:
        return AppNoticePriority::actionable;
    case 300:
        return AppNoticePriority::actionRequired;
    case 400:
        return AppNoticePriority::urgent;
    default:
        return std::nullopt;
    }
}

} // namespace corvel
