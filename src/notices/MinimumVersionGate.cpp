/*
 * Compares two optional requirements by presence, then source, then minimum version. A known
 * minimum beats an unknown one, and the first argument is kept on a tie.
 */
#include "notices/MinimumVersionGate.h"

namespace corvel {

std::optional<UpdateRequirement> MinimumVersionGate::stronger(const std::optional<UpdateRequirement>& a,
                                                              const std::optional<UpdateRequirement>& b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    if (a->source != b->source) {
        return a->source == UpdateRequirementSource::refused ? a : b;
    }
    if (a->minimum && b->minimum) {
        return *a->minimum < *b->minimum ? b : a;
    }
    if (b->minimum) {
        return b;
    }
    return a;
}

} // namespace corvel
