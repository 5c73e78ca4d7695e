/*
 * Checks raw numbers against the known welcome steps and holds the order in which the steps follow
 * each other.
 */
#include "notices/WelcomeStep.h"

namespace corvel {

std::optional<WelcomeStep> welcomeStepFromRawValue(int rawValue) {
    switch (rawValue) {
    case 0:
        return WelcomeStep::signIn;
    case 1:
        return WelcomeStep::appearance;
    case 2:
        return WelcomeStep::permissions;
    // Numbers such as -1 or 3 give none, so no invalid enum value arises.
    default:
        return std::nullopt;
    }
}

std::optional<WelcomeStep> nextWelcomeStep(WelcomeStep step) {
    switch (step) {
    case WelcomeStep::signIn:
        return WelcomeStep::appearance;
    case WelcomeStep::appearance:
        return WelcomeStep::permissions;
    case WelcomeStep::permissions:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace corvel
