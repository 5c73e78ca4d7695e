#pragma once

#include <QString>

#include <optional>

namespace corvel {

// What the sidebar's update row says: whether the update is required rather
// than merely available, and the version to name when one is known.
struct SidebarUpdateRowContent {
    bool isRequired = false;
    std::optional<QString> version;

    friend bool operator==(const SidebarUpdateRowContent&, const SidebarUpdateRowContent&) = default;
};

} // namespace corvel
