/*
 * Chooses the opening welcome step from the account status and the onboarding flag, keeping no
 * state.
 */
#include "notices/WelcomeFlowPolicy.h"

namespace corvel {

std::optional<WelcomeStep> WelcomeFlowPolicy::startingStep(AccountStatusKind status,
                                                           bool hasCompletedOnboarding) {
    switch (status) {
    // These ignore the flag: a user who finished onboarding and then signed out is asked to sign
    // in again.
    case AccountStatusKind::awaitingVerification:
    case AccountStatusKind::signedOut:
    case AccountStatusKind::awaitingEmailCompletion:
        return WelcomeStep::signIn;
    case AccountStatusKind::signedIn:
        if (hasCompletedOnboarding) {
            return std::nullopt;
        }
        return WelcomeStep::appearance;
    case AccountStatusKind::checking:
        if (hasCompletedOnboarding) {
            return std::nullopt;
        }
        return WelcomeStep::signIn;
    }
    return std::nullopt;
}

} // namespace corvel
