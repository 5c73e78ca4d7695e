#pragma once

#include "notices/UpdateRequirement.h"

#include <optional>

namespace corvel {

// Keeps whichever of two update requirements asks more of the user: a refusal
// beats an advertisement, and between equals the higher known minimum wins.
class MinimumVersionGate {
public:
    static std::optional<UpdateRequirement> stronger(const std::optional<UpdateRequirement>& a,
                                                     const std::optional<UpdateRequirement>& b);
};

} // namespace corvel
