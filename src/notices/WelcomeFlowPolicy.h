#pragma once

#include "notices/AccountStatusKind.h"
#include "notices/WelcomeStep.h"

#include <optional>

namespace corvel {

class WelcomeFlowPolicy {
public:
    // The step the welcome flow opens with, or none when it is not shown.
    static std::optional<WelcomeStep> startingStep(AccountStatusKind status, bool hasCompletedOnboarding);
};

} // namespace corvel
