/*
 * Converts answer budgets to and from their numbers, and assigns a budget to a reusable prompt by
 * its identifier.
 */
#include "assistant/NuvraResponseBudget.h"

namespace corvel {

int rawValue(NuvraResponseBudget budget) {
    return static_cast<int>(budget);
}

std::optional<NuvraResponseBudget> nuvraResponseBudget(int rawValue) {
    // Listed by hand, so a new budget must be added here too. 512 gives `concise`; 600 gives none,
    // with no rounding to the nearest.
    for (const NuvraResponseBudget budget : {NuvraResponseBudget::brief, NuvraResponseBudget::concise,
                                             NuvraResponseBudget::standard, NuvraResponseBudget::extended}) {
        if (static_cast<int>(budget) == rawValue) {
            return budget;
        }
    }
    return std::nullopt;
}

NuvraResponseBudget nuvraResponseBudgetForPrompt(const QString& promptID) {
    if (promptID == u"live-ask-next") {
        return NuvraResponseBudget::brief;
    }
    if (promptID == u"live-catch-up" || promptID == u"three-point-summary") {
        return NuvraResponseBudget::concise;
    }
    if (promptID == u"post-action-items" || promptID == u"post-decisions-open-questions") {
        return NuvraResponseBudget::standard;
    }
    // Any identifier not named above, an empty one included, gets the largest budget.
    return NuvraResponseBudget::extended;
}

} // namespace corvel
