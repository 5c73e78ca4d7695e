#pragma once

#include "notices/AppVersion.h"

#include <optional>

namespace corvel {

enum class UpdateRequirementSource {
    advertised, // the service announced a minimum version with the entitlement
    refused,    // the service refused a request because this build is too old
};

// A minimum app version the service asks for; `minimum` is absent when the
// service did not say which version it wants.
struct UpdateRequirement {
    UpdateRequirementSource source = UpdateRequirementSource::advertised;
    std::optional<AppVersion> minimum;

    friend bool operator==(const UpdateRequirement&, const UpdateRequirement&) = default;
};

} // namespace corvel
