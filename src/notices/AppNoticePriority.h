#pragma once

#include <optional>

namespace corvel {

// Display weight of a notice; a higher raw value is the more important one.
enum class AppNoticePriority : int {
    informational = 100,
    actionable = 200,
    actionRequired = 300,
    urgent = 400,
};

inline int rawValue(AppNoticePriority priority) {
    return static_cast<int>(priority);
}

std::optional<AppNoticePriority> appNoticePriorityFromRawValue(int rawValue);

} // namespace corvel
