#pragma once

#include <optional>

namespace corvel {

enum class WelcomeStep : int {
    signIn = 0,
    appearance = 1,
    permissions = 2,
};

std::optional<WelcomeStep> welcomeStepFromRawValue(int rawValue);

// The step shown after `step`; none after the last one.
std::optional<WelcomeStep> nextWelcomeStep(WelcomeStep step);

} // namespace corvel
